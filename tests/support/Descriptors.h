#pragma once

#include <compare>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <sys/types.h>

// What a process has open, by number and by the file behind it. A child's own engine reuses the numbers that the fork
// freed, so what a child kept of its parent is found by the file, not by the number.

namespace support {

/// A file, a socket included, as the kernel tells it apart.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;

    friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

/// The descriptors of this process.
std::set<int> openDescriptors();

/// The files that a process has open; 0 for this one. Empty once it has ended.
std::set<FileIdentity> filesOf(pid_t process = 0);

/// The TCP sockets of this process whose peer is one of these ports, as the library's are to the test's servers; with
/// `peer` false, those whose own port is, as the servers' are.
std::set<FileIdentity> socketsConnectedTo(const std::set<std::uint16_t>& ports, bool peer = true);

/// The descriptors opened since `before` that a program started with `exec` would inherit, as the texts of their
/// links; TCP sockets whose own port is one of `serversPorts` are left out, as the test's own.
std::vector<std::string> inheritableSince(const std::set<int>& before, const std::set<std::uint16_t>& serversPorts);

} // namespace support
