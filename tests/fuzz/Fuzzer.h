#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace fuzz {

/// Each fuzzer defines this.
void testOne(std::string_view input);

/// A broken promise is a finding, just like a crash.
inline void require(bool holds, const char* promise) {
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", promise);
        std::abort();
    }
}

} // namespace fuzz

// NOLINTNEXTLINE(misc-definitions-in-headers): a fuzzer is a single source file
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::testOne({reinterpret_cast<const char*>(data), size});
    return 0;
}
