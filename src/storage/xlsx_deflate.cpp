/*
 * Wraps zlib for raw deflate runs. Each call compresses with its own stream and ends either with a
 * full flush, which leaves the stream byte-aligned and open, or with the final block. Each run
 * reports the CRC-32 and length of its text, so crc_joined can give the checksum of several runs
 * without rereading them. inflate_run undoes one complete run under a size ceiling.
 */
#include "storage/xlsx_deflate.h"

#include <zlib.h>

#include <limits>
#include <stdexcept>

namespace ostrel::xlsx {

namespace {

constexpr int RAW_WINDOW = -15;  // a raw stream: no zlib header or trailer
// Output grows by 64 KiB per zlib call.
constexpr std::size_t CHUNK = 1 << 16;
// zlib counts in unsigned int; longer pieces are fed in steps of this size.
constexpr std::size_t STEP = std::numeric_limits<unsigned>::max() / 2;

}  // namespace

Deflated deflate_run(const std::vector<std::string_view>& pieces, int level, bool last) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, RAW_WINDOW, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    Deflated out;
    uLong crc = crc32(0, nullptr, 0);
    // Repeats until a call leaves room in the chunk and all input is taken, so every pending byte
    // of a flush or finish is out; each chunk is trimmed to what zlib wrote.
    const auto drain = [&](std::string_view input, int flush) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
        z.avail_in = static_cast<uInt>(input.size());
        do {
            const std::size_t had = out.bytes.size();
            out.bytes.resize(had + CHUNK);
            z.next_out = reinterpret_cast<Bytef*>(out.bytes.data() + had);
            z.avail_out = static_cast<uInt>(CHUNK);
            const int status = deflate(&z, flush);
            out.bytes.resize(had + CHUNK - z.avail_out);
            if (status == Z_STREAM_ERROR) throw std::runtime_error("deflate failed");
        } while (z.avail_out == 0 || z.avail_in > 0);
    };
    for (std::string_view piece : pieces) {
        out.size += piece.size();
        while (!piece.empty()) {
            // Slices of at most STEP bytes keep the uInt cast in drain exact, and the CRC runs
            // over the same slices.
            const std::string_view step = piece.substr(0, STEP);
            crc = crc32_z(crc, reinterpret_cast<const Bytef*>(step.data()), step.size());
            drain(step, Z_NO_FLUSH);
            piece.remove_prefix(step.size());
        }
    }
    // The flush goes in its own call with no input: a full flush for a run that the stream
    // continues, and the final block otherwise.
    drain({}, last ? Z_FINISH : Z_FULL_FLUSH);
    deflateEnd(&z);
    out.crc = static_cast<std::uint32_t>(crc);
    return out;
}

std::optional<std::string> inflate_run(std::string_view compressed, std::size_t max_size) {
    z_stream z{};
    if (compressed.size() > STEP || inflateInit2(&z, RAW_WINDOW) != Z_OK) return std::nullopt;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    z.avail_in = static_cast<uInt>(compressed.size());
    std::string out;
    int status = Z_OK;
    // Stops on any status but Z_OK, or once output passes max_size; it can pass by at most one
    // chunk before that.
    while (status == Z_OK && out.size() <= max_size) {
        const std::size_t had = out.size();
        out.resize(had + CHUNK);
        z.next_out = reinterpret_cast<Bytef*>(out.data() + had);
        z.avail_out = static_cast<uInt>(CHUNK);
        status = inflate(&z, Z_NO_FLUSH);
        out.resize(had + CHUNK - z.avail_out);
    }
    // Accepted only at a clean stream end with every input byte used, so bytes after the final
    // block make it fail.
    const bool whole = status == Z_STREAM_END && z.avail_in == 0 && out.size() <= max_size;
    inflateEnd(&z);
    if (!whole) return std::nullopt;
    return out;
}

std::uint32_t crc_of(std::string_view text) {
    return static_cast<std::uint32_t>(
        crc32_z(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(text.data()), text.size()));
}

std::uint32_t crc_joined(std::uint32_t crc_a, std::uint32_t crc_b, std::uint64_t size_b) {
#ifdef _WIN32
    // zlib built by GCC for Windows has a 32-bit z_off_t (long) and no 64-bit variant:
    // enough for a sheet, which moves aside at 1 GiB.
    if (size_b > static_cast<std::uint64_t>(std::numeric_limits<z_off_t>::max())) {
        throw std::length_error("crc32_combine: parte grande demais");
    }
    return static_cast<std::uint32_t>(crc32_combine(crc_a, crc_b, static_cast<z_off_t>(size_b)));
#else
    return static_cast<std::uint32_t>(crc32_combine64(crc_a, crc_b, static_cast<z_off64_t>(size_b)));
#endif
}

}  // namespace ostrel::xlsx
