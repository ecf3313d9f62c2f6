#include "utils/Compression.h"

#include "utils/Pool.h"

#define ZLIB_CONST
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>

#include <lzma.h>
#include <zlib.h>

namespace utils {
namespace {

/// A decoder first gets this many times the size of its input, which nearly always does.
constexpr std::size_t kFirstInflationGuess = 10;

/// zlib counts in 32 bits, and so does the LZMA header. The output may be twice as long as the source.
constexpr std::size_t kMaxSourceSize = std::numeric_limits<std::int32_t>::max() / 2;

/// Room for zlib's header and checksum around a very short body.
constexpr std::size_t kZlibOverhead = 16;

// The LZMA header: the properties byte, the dictionary size (32 bits) and the body size (64 bits, of which
// only the low half is read). The numbers are little-endian.
constexpr std::size_t kLzmaDictionaryOffset = 1;
constexpr std::size_t kLzmaSizeOffset = 5;
constexpr std::size_t kLzmaHeaderSize = 13;

// The properties byte is (pb * 5 + lp) * 9 + lc.
constexpr unsigned kLzmaLcValues = 9;
constexpr unsigned kLzmaLpValues = 5;

/// lc 3, lp 0, pb 2 and a dictionary of 4 MiB. The size is still to be filled in.
constexpr std::array<std::uint8_t, kLzmaHeaderSize> kLzmaHeader{0x5D, 0x00, 0x00, 0x40, 0x00};
constexpr std::uint32_t kLzmaNiceLength = 32;
constexpr std::uint32_t kLzmaSearchDepth = 16;

/// Even an endless run of one byte shrinks only about 7,000 times, so a larger claim is a lie.
constexpr std::size_t kLzmaMaxRatio = 8192;

const std::uint8_t* asBytes(const char* data) {
    return reinterpret_cast<const std::uint8_t*>(data);
}

std::uint8_t* asBytes(char* data) {
    return reinterpret_cast<std::uint8_t*>(data);
}

std::uint32_t readLittleEndian(const std::uint8_t* bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < sizeof value; ++i) {
        value |= std::uint32_t{bytes[i]} << (8 * i);
    }
    return value;
}

void writeLittleEndian(std::uint32_t value, std::uint8_t* bytes) {
    for (std::size_t i = 0; i < sizeof value; ++i) {
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

/// The outcome of every failure. Also gives back the memory that a hostile body made the output take.
bool copyPlain(std::span<const char> source, std::vector<char>& output, std::size_t offset = 0) {
    output.resize(offset);
    output.insert(output.end(), source.begin(), source.end());
    output.shrink_to_fit();
    return false;
}

/// Runs a zlib or liblzma decoder. `decode` works until it has filled its room or cannot go on, and tells
/// whether the stream has ended. The output grows only when it is full, never on the word of the peer.
template <class Stream, class Decode>
bool decodeInto(std::vector<char>& output, std::size_t limit, Stream& stream, Decode decode) {
    std::size_t filled = 0;
    for (std::size_t size = kFirstInflationGuess * stream.avail_in; filled < limit; size *= 2) {
        size = std::min(size, limit);
        output.reserve(size); // on its own, resize could reserve twice the limit
        output.resize(size);
        stream.next_out = asBytes(output.data()) + filled;
        stream.avail_out = static_cast<std::uint32_t>(size - filled);

        const bool ended = decode();
        filled = size - stream.avail_out;
        if (ended) {
            output.resize(filled);
            return true;
        }
        if (filled < size) {
            break;
        }
    }
    return false;
}

/// zlib keeps a pointer back to the stream, which therefore never moves.
struct ZlibStream : z_stream {
    ZlibStream() : z_stream{} {}
    ZlibStream(const ZlibStream&) = delete;
    ZlibStream& operator=(const ZlibStream&) = delete;

    void setInput(std::span<const char> source) {
        next_in = asBytes(source.data());
        avail_in = static_cast<uInt>(source.size());
    }
};

struct Deflater : ZlibStream {
    ~Deflater() { deflateEnd(this); }
    bool restart() {
        return (state != nullptr ? deflateReset(this) : deflateInit(this, Z_DEFAULT_COMPRESSION)) == Z_OK;
    }
};

struct Inflater : ZlibStream {
    ~Inflater() { inflateEnd(this); }
    bool restart() { return (state != nullptr ? inflateReset(this) : inflateInit(this)) == Z_OK; }
};

struct LzmaStream : lzma_stream {
    LzmaStream() : lzma_stream{} {}
    ~LzmaStream() { lzma_end(this); }
    LzmaStream(const LzmaStream&) = delete;
    LzmaStream& operator=(const LzmaStream&) = delete;
};

/// The process-wide pool of one kind of stream. Setting one up can cost ten times as much as compressing an order.
/// A thread_local would be gone by the time a host's static destructor sends its last request.
template <class Stream>
class Pooled : public Pool<Stream>::Lease {
public:
    Pooled() : Pool<Stream>::Lease(pool()) { static_cast<void>(&s_madeAtLoad); }

private:
    static Pool<Stream>& pool() {
        static auto* const instance = new Pool<Stream>;
        return *instance;
    }

    /// A fork that caught a thread halfway through making the pool would leave the child waiting for it forever.
    static inline Pool<Stream>& s_madeAtLoad = pool();
};

/// The raw LZMA coder that a header describes.
class LzmaFilters {
public:
    LzmaFilters(const std::uint8_t* header, std::uint32_t bodySize) {
        m_options.lc = header[0] % kLzmaLcValues;
        m_options.lp = header[0] / kLzmaLcValues % kLzmaLpValues;
        m_options.pb = header[0] / kLzmaLcValues / kLzmaLpValues;
        // No match reaches back beyond the start of the body, so a larger dictionary would only cost memory
        // and the time to set it up.
        m_options.dict_size =
            std::max(std::min(readLittleEndian(header + kLzmaDictionaryOffset), bodySize), LZMA_DICT_SIZE_MIN);
    }

    const lzma_filter* forEncoding() {
        m_options.mode = LZMA_MODE_FAST;
        m_options.mf = LZMA_MF_HC4;
        m_options.nice_len = kLzmaNiceLength;
        m_options.depth = kLzmaSearchDepth;
        return chain();
    }

    const lzma_filter* forDecoding(std::uint32_t bodySize) {
        m_options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
        m_options.ext_size_low = bodySize;
        return chain();
    }

private:
    const lzma_filter* chain() {
        m_chain = {{{LZMA_FILTER_LZMA1EXT, &m_options}, {LZMA_VLI_UNKNOWN, nullptr}}};
        return m_chain.data();
    }

    lzma_options_lzma m_options{};
    std::array<lzma_filter, 2> m_chain{};
};

} // namespace

bool compressPacketZlib(std::span<const char> source, std::vector<char>& output, std::size_t offset) {
    if (source.empty()) {
        return false;
    }
    const Pooled<Deflater> pooled;
    Deflater& stream = *pooled;
    if (source.size() > kMaxSourceSize || !stream.restart()) {
        return copyPlain(source, output, offset);
    }
    const std::size_t room = 2 * source.size() + kZlibOverhead;
    output.resize(offset + room);
    stream.setInput(source);
    stream.next_out = asBytes(output.data()) + offset;
    stream.avail_out = static_cast<uInt>(room);
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) {
        return copyPlain(source, output, offset);
    }
    output.resize(offset + stream.total_out);
    return true;
}

bool compressPacketLzma(std::span<const char> source, std::vector<char>& output, std::size_t offset) {
    if (source.empty()) {
        return false;
    }
    if (source.size() > kMaxSourceSize) {
        return copyPlain(source, output, offset);
    }
    const auto size = static_cast<std::uint32_t>(source.size());
    output.resize(offset + kLzmaHeaderSize + 2 * source.size());
    std::uint8_t* const header = asBytes(output.data()) + offset;
    std::copy(kLzmaHeader.begin(), kLzmaHeader.end(), header);
    writeLittleEndian(size, header + kLzmaSizeOffset);

    const Pooled<LzmaStream> pooled;
    LzmaStream& stream = *pooled;
    LzmaFilters filters(header, size);
    if (lzma_raw_encoder(&stream, filters.forEncoding()) != LZMA_OK) {
        return copyPlain(source, output, offset);
    }
    stream.next_in = asBytes(source.data());
    stream.avail_in = source.size();
    stream.next_out = header + kLzmaHeaderSize;
    stream.avail_out = 2 * source.size();
    if (lzma_code(&stream, LZMA_FINISH) != LZMA_STREAM_END) {
        return copyPlain(source, output, offset);
    }
    output.resize(output.size() - stream.avail_out);
    return true;
}

bool uncompressPacketZlib(std::span<const char> source, std::vector<char>& output) {
    if (source.empty()) {
        return false;
    }
    const Pooled<Inflater> pooled;
    Inflater& stream = *pooled;
    if (source.size() > kMaxSourceSize || !stream.restart()) {
        return copyPlain(source, output);
    }
    stream.setInput(source);
    const auto decode = [&stream] { return inflate(&stream, Z_FINISH) == Z_STREAM_END; };
    return decodeInto(output, kMaxUncompressedSize, stream, decode) || copyPlain(source, output);
}

bool uncompressPacketLzma(std::span<const char> source, std::vector<char>& output) {
    if (source.size() <= kLzmaHeaderSize) {
        return false;
    }
    const std::uint8_t* const header = asBytes(source.data());
    const std::uint32_t size = readLittleEndian(header + kLzmaSizeOffset);
    if (size == 0) {
        output.clear();
        return true;
    }
    if (size > std::min(kMaxUncompressedSize, kLzmaMaxRatio * source.size())) {
        return copyPlain(source, output);
    }

    LzmaStream stream; // not pooled, since the peer decides how large its dictionary gets
    LzmaFilters filters(header, size);
    if (lzma_raw_decoder(&stream, filters.forDecoding(size)) != LZMA_OK) {
        return copyPlain(source, output);
    }
    stream.next_in = header + kLzmaHeaderSize;
    stream.avail_in = source.size() - kLzmaHeaderSize;
    const auto decode = [&stream] { return lzma_code(&stream, LZMA_FINISH) == LZMA_STREAM_END; };
    return decodeInto(output, size, stream, decode) || copyPlain(source, output);
}

} // namespace utils
