#include "utils/Gbk.h"

#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

#include <iconv.h>

namespace utils {
namespace {

constexpr const char* kGbk = "GBK";
constexpr const char* kUtf8 = "UTF-8";
constexpr const char* kUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

class Converter {
public:
    Converter(const char* from, const char* to) : m_handle(iconv_open(to, from)) {}
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    ~Converter() {
        if (isOpen()) {
            iconv_close(m_handle);
        }
    }

    /// Appends as much as can be converted and returns the rest of the input, from the first bad byte on.
    std::string_view convert(std::string_view input, std::string& output) {
        if (!isOpen()) {
            return input;
        }
        auto* in = const_cast<char*>(input.data()); // iconv only reads through it
        std::size_t inLeft = input.size();
        for (bool chunkFull = true; chunkFull && inLeft > 0;) {
            std::array<char, kChunkSize> chunk;
            char* out = chunk.data();
            std::size_t outLeft = chunk.size();
            chunkFull = iconv(m_handle, &in, &inLeft, &out, &outLeft) == kFailed && errno == E2BIG;
            output.append(chunk.data(), out);
        }
        return {in, inLeft};
    }

private:
    static constexpr std::size_t kChunkSize = 1024;
    static constexpr auto kFailed = static_cast<std::size_t>(-1);

    bool isOpen() const { return reinterpret_cast<std::intptr_t>(m_handle) != -1; }

    iconv_t m_handle;
};

bool isAscii(char byte) {
    return static_cast<unsigned char>(byte) < 0x80;
}

/// Every logged line passes through here. Handed over as a pointer, the test of each byte was a call.
bool isAsciiText(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char byte) { return isAscii(byte); });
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
    Converter converter(kUtf8, kGbk);
    std::string gbk;
    while (!(utf8 = converter.convert(utf8, gbk)).empty()) {
        gbk += isAscii(utf8.front()) ? utf8.front() : '?';
        utf8.remove_prefix(isAscii(utf8.front()) ? 1 : utf8CharacterSize(utf8));
    }
    return gbk;
}

std::string gbkToUtf8(std::string_view gbk) {
    if (isAsciiText(gbk)) {
        return std::string(gbk);
    }
    Converter converter(kGbk, kUtf8);
    std::string utf8;
    while (!(gbk = converter.convert(gbk, utf8)).empty()) {
        // ASCII is left over only on a system without the GBK tables, whose logs should stay legible.
        utf8 += isAscii(gbk.front()) ? gbk.substr(0, 1) : "\uFFFD";
        gbk.remove_prefix(1);
    }
    return utf8;
}

std::string wideToAnsi(std::u16string_view wide) noexcept {
    try {
        const std::string_view bytes(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(char16_t));
        std::string ansi;
        if (!Converter(kUtf16, kGbk).convert(bytes, ansi).empty()) {
            return {};
        }
        return ansi;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

std::u16string ansiToWide(std::string_view ansi) noexcept {
    try {
        // GBK cannot encode U+FEFF and the byte order is explicit, so no byte-order mark can turn up.
        std::string bytes;
        if (!Converter(kGbk, kUtf16).convert(ansi, bytes).empty()) {
            return {};
        }
        std::u16string wide(bytes.size() / sizeof(char16_t), u'\0');
        std::memcpy(wide.data(), bytes.data(), bytes.size());
        return wide;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

} // namespace utils
