// dlopen_host PLUG_IN ADDRESS release|abandon
//
// A program that is not linked with the library. It loads a plug-in that is, lets it log in, unloads it, and exits.

#include <cstdio>
#include <string_view>

#include <dlfcn.h>

int main(int argc, char** argv) {
    void* const plugIn = argc == 4 ? dlopen(argv[1], RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (plugIn == nullptr) {
        std::fprintf(stderr, "cannot load the plug-in: %s\n", argc == 4 ? dlerror() : "wrong arguments");
        return 2;
    }
    const bool release = std::string_view(argv[3]) == "release";
    const auto logIn = reinterpret_cast<bool (*)(const char*, bool)>(dlsym(plugIn, "logIn"));
    const bool loggedIn = logIn(argv[2], release);
    if (release) {
        dlclose(plugIn);
    }
    return loggedIn ? 0 : 1;
}
