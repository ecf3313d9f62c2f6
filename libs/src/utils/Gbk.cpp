#include "utils/Gbk.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>

namespace utils {
namespace {

/// No character: U+FFFF, which is never one.
constexpr char16_t kNone = u'\uFFFF';
constexpr char16_t kReplacement = u'\uFFFD';
constexpr char kUnknown = '?';

constexpr unsigned kFirstLead = 0x81;
constexpr unsigned kLastLead = 0xFE;
constexpr unsigned kFirstTrail = 0x40;
constexpr unsigned kLastTrail = 0xFE;
constexpr unsigned kTrails = kLastTrail - kFirstTrail + 1;
constexpr unsigned kFirstSurrogate = 0xD800;
constexpr unsigned kLastSurrogate = 0xDFFF;

bool isAscii(char byte) {
    return static_cast<unsigned char>(byte) < 0x80;
}

/// Every logged line passes through here. Handed over as a pointer, the test of each byte was a call.
bool isAsciiText(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char byte) { return isAscii(byte); });
}

#include "GbkTables.inc"

/// GBK as the iconv of the system that built the library knows it, in tables that are constants: converting looks them
/// up, calls no iconv (whose `iconv_open` takes a lock of glibc's, which a forked child may find held by a thread that
/// stayed in the parent), and nothing of it is built as the library loads.
class GbkTables {
public:
    /// Reads one character at the front of `gbk` and drops its bytes; kNone, with nothing dropped, when there is none.
    static char16_t take(std::string_view& gbk) {
        const auto lead = static_cast<unsigned char>(gbk.front());
        if (lead < 0x80) {
            gbk.remove_prefix(1);
            return lead;
        }
        if (const char16_t single = kSingleByte[lead - 0x80]; single != kNone) {
            gbk.remove_prefix(1);
            return single;
        }
        if (gbk.size() < 2 || lead < kFirstLead || lead > kLastLead) {
            return kNone;
        }
        const auto trail = static_cast<unsigned char>(gbk[1]);
        if (trail < kFirstTrail || trail > kLastTrail) {
            return kNone;
        }
        const char16_t character = kTwoBytes[(lead - kFirstLead) * kTrails + (trail - kFirstTrail)];
        if (character != kNone) {
            gbk.remove_prefix(2);
        }
        return character;
    }

    /// Appends the GBK bytes of a character; false when GBK lacks it.
    static bool put(char32_t character, std::string& gbk) {
        if (character < 0x80) {
            gbk += static_cast<char>(character);
            return true;
        }
        if (character >= kGbkOf.size() || kGbkOf[character] == 0) {
            return false;
        }
        const unsigned code = kGbkOf[character];
        if (code > 0xFF) {
            gbk += static_cast<char>(code >> 8U);
        }
        gbk += static_cast<char>(code & 0xFFU);
        return true;
    }
};

static_assert(kSingleByte.size() == 0x80 && kTwoBytes.size() == (kLastLead - kFirstLead + 1) * kTrails);

/// Reads one character of valid UTF-8 at the front of `utf8` and drops its bytes; false, with nothing dropped, when
/// the front holds none: a byte that begins no character, a character cut short, an overlong form or a surrogate.
bool takeUtf8(std::string_view& utf8, char32_t& character) {
    const auto lead = static_cast<unsigned char>(utf8.front());
    std::size_t size = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        size = 1;
        character = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        size = 2;
        least = 0x80;
        character = lead & 0x1FU;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        size = 3;
        least = 0x800;
        character = lead & 0x0FU;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        size = 4;
        least = 0x10000;
        character = lead & 0x07U;
    } else {
        return false;
    }
    if (utf8.size() < size) {
        return false;
    }
    for (std::size_t i = 1; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if ((byte & 0xC0U) != 0x80) {
            return false;
        }
        character = character << 6U | (byte & 0x3FU);
    }
    if (character < least || character > 0x10FFFF || (character >= kFirstSurrogate && character <= kLastSurrogate)) {
        return false;
    }
    utf8.remove_prefix(size);
    return true;
}

void appendUtf8(char32_t character, std::string& utf8) {
    if (character < 0x80) {
        utf8 += static_cast<char>(character);
    } else if (character < 0x800) {
        utf8 += static_cast<char>(0xC0U | character >> 6U);
        utf8 += static_cast<char>(0x80U | (character & 0x3FU));
    } else {
        utf8 += static_cast<char>(0xE0U | character >> 12U);
        utf8 += static_cast<char>(0x80U | (character >> 6U & 0x3FU));
        utf8 += static_cast<char>(0x80U | (character & 0x3FU));
    }
}

std::size_t utf8CharacterSize(std::string_view text) {
    const auto isContinuation = [](char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; };
    return static_cast<std::size_t>(std::find_if_not(text.begin() + 1, text.end(), isContinuation) - text.begin());
}

} // namespace

std::string utf8ToGbk(std::string_view utf8) {
    if (isAsciiText(utf8)) {
        return std::string(utf8);
    }
    std::string gbk;
    gbk.reserve(utf8.size());
    while (!utf8.empty()) {
        // What cannot be converted is one "?", together with the stray continuation bytes that follow it.
        std::string_view rest = utf8;
        if (char32_t character = 0; takeUtf8(rest, character) && GbkTables::put(character, gbk)) {
            utf8 = rest;
        } else {
            gbk += kUnknown;
            utf8.remove_prefix(utf8CharacterSize(utf8));
        }
    }
    return gbk;
}

std::string gbkToUtf8(std::string_view gbk) {
    if (isAsciiText(gbk)) {
        return std::string(gbk);
    }
    std::string utf8;
    utf8.reserve(gbk.size() + gbk.size() / 2);
    while (!gbk.empty()) {
        if (const char16_t character = GbkTables::take(gbk); character != kNone) {
            appendUtf8(character, utf8);
        } else {
            appendUtf8(kReplacement, utf8);
            gbk.remove_prefix(1);
        }
    }
    return utf8;
}

std::string wideToAnsi(std::u16string_view wide) noexcept {
    try {
        std::string ansi;
        ansi.reserve(wide.size() * 2);
        for (const char16_t character : wide) {
            // A surrogate is half of a character that GBK lacks.
            if ((character >= kFirstSurrogate && character <= kLastSurrogate) || !GbkTables::put(character, ansi)) {
                return {};
            }
        }
        return ansi;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

std::u16string ansiToWide(std::string_view ansi) noexcept {
    try {
        std::u16string wide;
        wide.reserve(ansi.size());
        while (!ansi.empty()) {
            const char16_t character = GbkTables::take(ansi);
            if (character == kNone) {
                return {};
            }
            wide += character;
        }
        return wide;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

} // namespace utils
