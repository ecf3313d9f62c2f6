#pragma once

#include "fuzz/Fuzzer.h"
#include "utils/Compression.h"

#include <algorithm>

namespace fuzz {

/// Takes the input both as a peer's compressed body and as a plain one of ours.
void testCoder(std::string_view input, auto compress, auto uncompress) {
    std::vector<char> plain;
    if (!uncompress(input, plain)) {
        require(plain.empty() || std::ranges::equal(plain, input), "an undecodable body is left as it is");
    }
    if (std::vector<char> packed; compress(input, packed, 0)) {
        require(uncompress(packed, plain) && std::ranges::equal(plain, input), "a body survives the round trip");
    }
}

} // namespace fuzz
