/*
 * Finds out what a process has open by walking its fd folder under /proc, as descriptor numbers or
 * as the device and inode behind them. The functions that look at this process alone start from
 * the list of numbers and question them one by one with socket calls, stat or fcntl. The walks
 * take error codes instead of exceptions, so a process that has ended gives an empty or partial
 * set.
 */
#include "support/Descriptors.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace support {
namespace {

namespace fs = std::filesystem;

std::string processFolder(pid_t process) {
    return process == 0 ? "/proc/self" : "/proc/" + std::to_string(process);
}

/// The port of the socket's own end, or of its peer's; none for what is not an IPv4 socket.
std::optional<std::uint16_t> portOf(int descriptor, bool peer) {
    sockaddr_in address{};
    socklen_t size = sizeof(address);
    const int got = peer ? ::getpeername(descriptor, reinterpret_cast<sockaddr*>(&address), &size)
                         : ::getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &size);
    // Both calls also succeed for other address families, whose ports would be misread here, so
    // the family is checked first. A socket without a peer fails getpeername and has no port.
    if (got != 0 || address.sin_family != AF_INET) {
        return std::nullopt;
    }
    return ntohs(address.sin_port);
}

// stat follows the link in /proc, so the identity is that of the open file and not of the link.
std::optional<FileIdentity> identityOf(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return FileIdentity{status.st_dev, status.st_ino};
}

} // namespace

std::set<int> openDescriptors() {
    std::set<int> numbers;
    std::error_code error;
    // The walk holds a descriptor on the folder, which is listed too and is closed again before
    // the caller sees the set.
    for (fs::directory_iterator entry("/proc/self/fd", error), end; !error && entry != end; entry.increment(error)) {
        numbers.insert(std::stoi(entry->path().filename().string()));
    }
    return numbers;
}

std::set<FileIdentity> filesOf(pid_t process) {
    std::set<FileIdentity> files;
    std::error_code error;
    for (fs::directory_iterator entry(processFolder(process) + "/fd", error), end; !error && entry != end;
         entry.increment(error)) {
        if (const auto identity = identityOf(entry->path().string())) {
            files.insert(*identity);
        }
    }
    return files;
}

std::set<FileIdentity> socketsConnectedTo(const std::set<std::uint16_t>& ports, bool peer) {
    std::set<FileIdentity> sockets;
    for (const int descriptor : openDescriptors()) {
        if (const auto port = portOf(descriptor, peer); port && ports.contains(*port)) {
            if (const auto identity = identityOf("/proc/self/fd/" + std::to_string(descriptor))) {
                sockets.insert(*identity);
            }
        }
    }
    return sockets;
}

std::vector<std::string> inheritableSince(const std::set<int>& before, const std::set<std::uint16_t>& serversPorts) {
    std::vector<std::string> inheritable;
    for (const int descriptor : openDescriptors()) {
        const int flags = ::fcntl(descriptor, F_GETFD);
        // A number may be closed by now, as the one used for listing is; fcntl then gives -1.
        if (before.contains(descriptor) || flags < 0 || (flags & FD_CLOEXEC) != 0) {
            continue;
        }
        if (const auto port = portOf(descriptor, false); port && serversPorts.contains(*port)) {
            continue;
        }
        std::error_code error;
        inheritable.push_back(std::to_string(descriptor) + " -> " +
                              fs::read_symlink("/proc/self/fd/" + std::to_string(descriptor), error).string());
    }
    return inheritable;
}

} // namespace support
