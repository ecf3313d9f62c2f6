#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gmock/gmock.h>

// The library looks for "../config" and writes its logs relative to the working directory, so every test process
// runs in "<fresh folder>/run". The folder of a failed test is left behind for a look.
int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    testing::InitGoogleMock(&argc, argv);

    std::string folder = fs::temp_directory_path() / "kvtest-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) {
        std::perror("cannot make the test's folder");
        return EXIT_FAILURE;
    }
    fs::create_directory(folder + "/run");
    fs::current_path(folder + "/run");

    const int result = RUN_ALL_TESTS();
    if (result == 0) {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    } else {
        std::printf("The test's files are in %s\n", folder.c_str());
    }
    return result;
}
