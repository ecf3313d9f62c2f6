#pragma once

#include <cstddef>
#include <span>
#include <vector>

// Compression of package bodies. A function that cannot do its job says false and copies the source
// to the output unchanged. The source must not lie inside the output.
// Any thread may call them; they throw only when the output cannot grow.

namespace utils {

/// A body that inflates to more than this, or says it will, counts as undecodable.
inline constexpr std::size_t kMaxUncompressedSize = std::size_t{512} << 20;

/// Writes a zlib stream behind the first `offset` bytes of the output, which stay as they are.
/// An empty source gives false and leaves the output untouched.
bool compressPacketZlib(std::span<const char> source, std::vector<char>& output, std::size_t offset);

/// The same in the ".lzma" layout: a 13-byte header that states the size, then a stream without an end marker.
/// Fails when the stream would be more than twice as long as the source.
bool compressPacketLzma(std::span<const char> source, std::vector<char>& output, std::size_t offset);

/// An empty source gives false and leaves the output untouched.
bool uncompressPacketZlib(std::span<const char> source, std::vector<char>& output);

/// A source that is no longer than the header gives false and leaves the output untouched.
bool uncompressPacketLzma(std::span<const char> source, std::vector<char>& output);

} // namespace utils
