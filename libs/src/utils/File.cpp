/*
 * Reads whole files, explains failed reads and writes files through bare POSIX descriptors. Reads
 * and writes that a signal interrupts are tried again. An output file owns one descriptor, -1
 * while closed, which its destructor or the next open closes.
 */
#include "utils/File.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace utils {

bool readFile(const std::string& path, std::string& text) {
    // Read to the end instead of asking for the size, which files under /proc and /sys misreport.
    constexpr std::size_t kChunkSize = 4096;
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        return false;
    }
    std::array<char, kChunkSize> chunk;
    std::string bytes;
    ssize_t got = 0;
    while ((got = ::read(file, chunk.data(), chunk.size())) != 0) {
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            ::close(file);
            return false;
        }
        bytes.append(chunk.data(), static_cast<std::size_t>(got));
    }
    ::close(file);
    // Reached only after a complete read, so an error halfway never hands over part of a file.
    text = std::move(bytes);
    return true;
}

std::string whyUnreadable(const std::string& path) {
    const std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "re"), std::fclose);
    // Opening a directory for reading succeeds and only the first read fails, hence the fgetc. An
    // empty file also gives EOF, but without the error flag, and so counts as readable.
    if (file == nullptr || (std::fgetc(file.get()) == EOF && std::ferror(file.get()) != 0)) {
        return std::generic_category().message(errno);
    }
    return {};
}

OutputFile::~OutputFile() {
    if (isOpen()) {
        ::close(m_descriptor);
    }
}

bool OutputFile::open(const std::string& path) {
    if (isOpen()) {
        ::close(std::exchange(m_descriptor, -1));
    }
    constexpr mode_t kReadWriteForAll = 0666; // less the umask, as for any file a program creates
    m_descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kReadWriteForAll);
    return isOpen();
}

void OutputFile::write(std::string_view bytes) {
    while (isOpen() && !bytes.empty()) {
        const ssize_t written = ::write(m_descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // Giving up on zero as well keeps the loop from spinning without progress.
        if (written <= 0) {
            return;
        }
        // A write may take only part: after 5 of 8 bytes, the next round offers the other 3.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

} // namespace utils
