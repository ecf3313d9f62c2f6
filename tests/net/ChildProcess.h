#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace net::test {

/// A program in a process group of its own, which is killed with this object. Its output goes to "child.log".
class ChildProcess {
public:
    explicit ChildProcess(std::vector<std::string> arguments);
    ~ChildProcess();

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    /// Waits for the end. False if it crashed, hung or gave a status other than 0.
    bool exitsCleanly() const;

private:
    pid_t m_id = 0;
};

} // namespace net::test
