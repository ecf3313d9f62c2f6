// closing_host ADDRESS session|daemon
//
// A host that closes every descriptor it inherited above the standard three first thing in `main`, opens files of its
// own, and then runs a whole session: in this process with "session", or with "daemon" in a grandchild, after a fork,
// `setsid` and a second fork, as a classic daemon does. Before it closes anything it checks that the library, which is
// loaded by now, has opened no descriptor of its own.
//
// Exits with 0 when the session went through and the host's files are as it left them; prints what went wrong.

#include "HostSession.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kOwnFiles = 8;

/// Event loops, eventfds and timerfds: what the library's loops would hold open, and the test process, whose own are
/// close-on-exec, does not leave to a program that it starts.
bool holdsDescriptorsOfItsOwn() {
    bool found = false;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (target.starts_with("anon_inode:")) {
            std::printf("open at main: %s -> %s\n", entry.path().filename().c_str(), target.c_str());
            found = true;
        }
    }
    return found;
}

void closeInherited() {
    for (int descriptor = STDERR_FILENO + 1; descriptor < 1024; ++descriptor) {
        ::close(descriptor);
    }
}

/// Named after the process that opens them, so that hosts can share a folder.
std::string nameOf(int file) {
    static const std::string prefix = "own-" + std::to_string(::getpid()) + "-";
    return prefix + std::to_string(file);
}

std::string textOf(int file) {
    return "the host's own file " + std::to_string(file) + "\n";
}

/// Opens the host's files, which take the lowest numbers that are free, and leaves them open.
std::vector<int> openOwnFiles() {
    std::vector<int> descriptors;
    for (int i = 0; i < kOwnFiles; ++i) {
        const std::string name = nameOf(i);
        const int descriptor = ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        const std::string text = textOf(i);
        if (descriptor < 0 || ::write(descriptor, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
            std::printf("cannot write %s\n", name.c_str());
            std::exit(EXIT_FAILURE);
        }
        descriptors.push_back(descriptor);
    }
    return descriptors;
}

/// Each descriptor is still the file it was opened on, and each file holds its text alone.
bool ownFilesUntouched(const std::vector<int>& descriptors) {
    bool untouched = true;
    for (int i = 0; i < kOwnFiles; ++i) {
        const std::string name = nameOf(i);
        struct stat byName {};
        struct stat byDescriptor {};
        std::array<char, 256> bytes{};
        const ssize_t got = ::pread(descriptors[i], bytes.data(), bytes.size(), 0);
        const bool same = ::stat(name.c_str(), &byName) == 0 && ::fstat(descriptors[i], &byDescriptor) == 0 &&
                          byName.st_ino == byDescriptor.st_ino && got >= 0 &&
                          std::string(bytes.data(), static_cast<std::size_t>(got)) == textOf(i);
        if (!same) {
            std::printf("%s changed\n", name.c_str());
            untouched = false;
        }
    }
    return untouched;
}

bool sessionLeavingOwnFiles(const std::string& address) {
    const std::vector<int> own = openOwnFiles();
    const bool session = host::runSession(address);
    if (!session) {
        std::printf("the session did not go through\n");
    }
    return ownFilesUntouched(own) && session;
}

/// The daemon's outcome comes back through a pipe, which the daemon opens after the host's files.
bool asDaemon(const std::string& address) {
    const std::vector<int> own = openOwnFiles();
    std::array<int, 2> outcome{};
    if (::pipe(outcome.data()) != 0) {
        return false;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        if (::fork() == 0) {
            ::close(outcome[0]);
            const bool session = host::runSession(address);
            const char done = ownFilesUntouched(own) && session ? 'y' : 'n';
            static_cast<void>(::write(outcome[1], &done, 1));
            std::fflush(stdout);
            _exit(0);
        }
        _exit(0);
    }
    ::close(outcome[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    char done = 0;
    return ::read(outcome[0], &done, 1) == 1 && done == 'y';
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: closing_host ADDRESS session|daemon\n", stderr);
        return 2;
    }
    if (holdsDescriptorsOfItsOwn()) {
        return EXIT_FAILURE;
    }
    closeInherited();
    const std::string address = argv[1];
    const bool done = std::strcmp(argv[2], "daemon") == 0 ? asDaemon(address) : sessionLeavingOwnFiles(address);
    std::printf("%s\n", done ? "done" : "failed");
    std::fflush(stdout);
    return done ? EXIT_SUCCESS : EXIT_FAILURE;
}
