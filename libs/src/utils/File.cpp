#include "utils/File.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <memory>
#include <system_error>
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

std::string whyUnreadable(const std::string& path) {
    const std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "r"), std::fclose);
    if (file == nullptr || (std::fgetc(file.get()) == EOF && std::ferror(file.get()) != 0)) {
        return std::generic_category().message(errno);
    }
    return {};
}

} // namespace utils
