#pragma once
// Raw deflate streams that can be continued: a run of blocks that ends with a full flush
// is byte-aligned and refers to nothing before it, so more blocks can be written after
// it later without touching it, and whatever follows can be read on its own.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::xlsx {

struct Deflated {
    std::string bytes;
    std::uint32_t crc = 0;   // of the uncompressed text
    std::uint64_t size = 0;  // of the uncompressed text
};

// Deflates `pieces` joined, at `level` (1 fastest … 9 smallest). With `last` the run
// ends the stream; otherwise it ends with a full flush and the stream goes on.
Deflated deflate_run(const std::vector<std::string_view>& pieces, int level, bool last);

// Inflates a run that ends the stream and needs nothing before it; nullopt when it is
// damaged, does not end exactly at its last byte, or would pass `max_size`.
std::optional<std::string> inflate_run(std::string_view compressed, std::size_t max_size);

std::uint32_t crc_of(std::string_view text);
// The checksum of A followed by B, from the checksums of both and the size of B.
std::uint32_t crc_joined(std::uint32_t crc_a, std::uint32_t crc_b, std::uint64_t size_b);

}  // namespace ostrel::xlsx
