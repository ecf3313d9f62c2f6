#pragma once

#include "support/Descriptors.h"

#include <set>
#include <string>

#include <sys/types.h>

namespace support {

/// `sleep` for a minute, started in one of the ways that run no fork handler, as a host starts a helper program:
/// `posix_spawn`, `system` or `popen`. It is killed with this object.
class Spawned {
public:
    enum class How { PosixSpawn, System, Popen };

    /// Returns once the program runs. Throws if it does not start.
    explicit Spawned(How how);
    ~Spawned();
    Spawned(const Spawned&) = delete;
    Spawned& operator=(const Spawned&) = delete;

    /// What the program has open.
    std::set<FileIdentity> files() const { return filesOf(m_id); }
    /// The descriptors by which the program has these files, and the texts of their links.
    std::string describe(const std::set<FileIdentity>& files) const;

private:
    pid_t m_id;
};

} // namespace support
