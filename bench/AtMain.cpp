// Prints the resident memory of the process in kB as main begins, and does nothing else: built once against the
// library and once against its dependencies alone, to tell what loading the library costs by itself.

#include <cstdio>
#include <fstream>
#include <string>

int main() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:")) {
            std::printf("%ld\n", std::stol(line.substr(line.find_first_not_of(" \t", 6))));
            return 0;
        }
    }
    return 1;
}
