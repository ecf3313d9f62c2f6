#include "net/ChildProcess.h"

#include "net/Mailbox.h"

#include <csignal>
#include <system_error>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace net::test {

ChildProcess::ChildProcess(std::vector<std::string> arguments) {
    std::vector<char*> pointers(arguments.size() + 1);
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        pointers[i] = arguments[i].data();
    }

    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "child.log", O_WRONLY | O_CREAT | O_APPEND,
                                     S_IRUSR | S_IWUSR);
    posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);

    const int error = posix_spawnp(&m_id, pointers[0], &files, &attributes, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        throw std::system_error(error, std::generic_category(), "cannot start " + arguments[0]);
    }
}

ChildProcess::~ChildProcess() {
    ::kill(-m_id, SIGKILL);
    ::waitpid(m_id, nullptr, 0);
}

bool ChildProcess::exitsCleanly() const {
    siginfo_t end{};
    // The process is left to the destructor to reap, so that its id cannot pass to another before the kill.
    return eventually(
               [&] { return ::waitid(P_PID, m_id, &end, WEXITED | WNOHANG | WNOWAIT) == 0 && end.si_pid != 0; }) &&
           end.si_code == CLD_EXITED && end.si_status == 0;
}

} // namespace net::test
