// make_gbk_tables OUTPUT
//
// Writes the tables of GBK, as the system's iconv knows it, as C++ constants: the library converts through them, so
// that it neither calls iconv nor builds them as it loads. Run by the build.

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string_view>

#include <iconv.h>

namespace {

/// No character: U+FFFF, which is never one.
constexpr char16_t kNone = u'\uFFFF';

constexpr unsigned kFirstLead = 0x81;
constexpr unsigned kLastLead = 0xFE;
constexpr unsigned kFirstTrail = 0x40;
constexpr unsigned kLastTrail = 0xFE;
constexpr unsigned kTrails = kLastTrail - kFirstTrail + 1;
constexpr unsigned kByteValues = 0x100;

struct Tables {
    std::array<char16_t, 0x80> single;                                    ///< by byte, from 0x80
    std::array<char16_t, (kLastLead - kFirstLead + 1) * kTrails> twoByte; ///< by lead and trail byte
    std::array<std::uint16_t, 0x10000> gbk{};                             ///< by character; 0 when GBK lacks it
};

char16_t convertOne(iconv_t converter, std::string_view bytes) {
    auto* in = const_cast<char*>(bytes.data()); // iconv only reads through it
    std::size_t inLeft = bytes.size();
    std::array<char16_t, 2> out{};
    auto* outBytes = reinterpret_cast<char*>(out.data());
    std::size_t outLeft = sizeof out;
    const bool converted = iconv(converter, &in, &inLeft, &outBytes, &outLeft) != static_cast<std::size_t>(-1);
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    // Exactly one character of the Basic Multilingual Plane, which is all GBK holds.
    return converted && inLeft == 0 && outLeft == sizeof out - sizeof(char16_t) ? out[0] : kNone;
}

/// The first code of a character wins, as it does when iconv converts back.
void add(Tables& tables, char16_t character, unsigned code) {
    if (character != kNone && tables.gbk[character] == 0) {
        tables.gbk[character] = static_cast<std::uint16_t>(code);
    }
    if (code < kByteValues) {
        tables.single[code - 0x80] = character;
    }
}

bool fill(Tables& tables) {
    tables.single.fill(kNone);
    tables.twoByte.fill(kNone);
    const iconv_t toUtf16 = iconv_open(std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE", "GBK");
    if (reinterpret_cast<std::intptr_t>(toUtf16) == -1) {
        return false;
    }
    // A byte above ASCII that stands alone, as 0x80 does for the euro sign in glibc's GBK.
    for (unsigned byte = 0x80; byte < kByteValues; ++byte) {
        const std::array bytes{static_cast<char>(byte)};
        add(tables, convertOne(toUtf16, {bytes.data(), bytes.size()}), byte);
    }
    for (unsigned lead = kFirstLead; lead <= kLastLead; ++lead) {
        if (tables.single[lead - 0x80] != kNone) {
            continue;
        }
        for (unsigned trail = kFirstTrail; trail <= kLastTrail; ++trail) {
            const std::array bytes{static_cast<char>(lead), static_cast<char>(trail)};
            const char16_t character = convertOne(toUtf16, {bytes.data(), bytes.size()});
            tables.twoByte[(lead - kFirstLead) * kTrails + (trail - kFirstTrail)] = character;
            add(tables, character, lead << 8U | trail);
        }
    }
    iconv_close(toUtf16);
    return true;
}

template <class Array>
void write(std::ofstream& out, const char* type, const char* name, const Array& values) {
    constexpr std::size_t kPerLine = 16;
    out << "constexpr std::array<" << type << ", " << values.size() << "> " << name << "{\n";
    for (std::size_t i = 0; i < values.size(); ++i) {
        out << static_cast<unsigned>(values[i]) << ((i + 1) % kPerLine == 0 ? ",\n" : ",");
    }
    out << "};\n";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: make_gbk_tables OUTPUT\n", stderr);
        return 2;
    }
    static Tables tables;
    if (!fill(tables)) {
        std::fputs("make_gbk_tables: this system's iconv has no GBK\n", stderr);
        return 1;
    }
    std::ofstream out(argv[1]);
    out << "// Made by make_gbk_tables from the iconv of the system that built the library.\n";
    write(out, "char16_t", "kSingleByte", tables.single);
    write(out, "char16_t", "kTwoBytes", tables.twoByte);
    write(out, "std::uint16_t", "kGbkOf", tables.gbk);
    return out.good() ? 0 : 1;
}
