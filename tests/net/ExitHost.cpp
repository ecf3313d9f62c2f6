// A host that loads the runtime, uses it and exits without stopping it. Arguments: module, server address, ending.

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <dlfcn.h>

int main(int /*argc*/, char** argv) {
    void* const module = dlopen(argv[1], RTLD_NOW);
    if (module == nullptr) {
        std::puts(dlerror());
        return EXIT_FAILURE;
    }
    reinterpret_cast<void (*)(const char*, const char*)>(dlsym(module, "useRuntime"))(argv[2], argv[3]);
    return std::string_view(argv[3]) == "unloads" ? dlclose(module) : EXIT_SUCCESS;
}
