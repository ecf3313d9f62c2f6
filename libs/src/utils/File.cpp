#include "utils/File.h"

#include <array>
#include <fstream>
#include <utility>

namespace utils {

bool readFile(const std::string& path, std::string& text) {
    // Read to the end instead of asking for the size, which files under /proc and /sys misreport.
    constexpr std::size_t kChunkSize = 4096;
    std::array<char, kChunkSize> chunk;
    std::string bytes;
    std::ifstream file(path, std::ios::binary);
    while (file) {
        file.read(chunk.data(), chunk.size());
        bytes.append(chunk.data(), static_cast<std::size_t>(file.gcount()));
    }
    if (!file.eof()) {
        return false;
    }
    text = std::move(bytes);
    return true;
}

} // namespace utils
