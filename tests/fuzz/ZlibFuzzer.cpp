/*
 * Checks zlib packet decompression and the round trip on fuzzed input.
 */
#include "fuzz/Decompression.h"

void fuzz::testOne(std::string_view input) {
    testCoder(input, utils::compressPacketZlib, utils::uncompressPacketZlib);
}
