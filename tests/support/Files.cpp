/*
 * Moves whole files between disk and strings, byte for byte. Writing throws on failure, while both
 * readers answer with what they got, down to an empty string.
 */
#include "support/Files.h"

#include <array>
#include <fstream>
#include <sstream>

#include <zlib.h>

namespace support {

void writeFile(const std::filesystem::path& path, std::string_view content) {
    std::filesystem::create_directories(std::filesystem::absolute(path).parent_path());
    std::ofstream file(path, std::ios::binary);
    // Setting the mask throws at once if the open has already failed.
    file.exceptions(std::ios::failbit | std::ios::badbit);
    // The flush brings a write error out here, since the destructor would swallow it.
    file << content << std::flush;
}

std::string readFile(const std::filesystem::path& path) {
    std::ostringstream content;
    content << std::ifstream(path, std::ios::binary).rdbuf();
    return content.str();
}

std::string readGzipFile(const std::filesystem::path& path) {
    constexpr int kChunk = 1 << 16;
    std::string text;
    if (gzFile gz = gzopen(path.c_str(), "rb"); gz != nullptr) {
        std::array<char, kChunk> chunk;
        for (int got = 0; (got = gzread(gz, chunk.data(), kChunk)) > 0;) {
            text.append(chunk.data(), static_cast<std::size_t>(got));
        }
        gzclose(gz);
    }
    return text;
}

} // namespace support
