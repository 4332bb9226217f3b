// Reading the next chunk on a second thread while the caller uses the one before it, two
// page-aligned buffers in turn: a copy out of an image overlaps its reads and its writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "toolkit/result.h"

namespace disc {

// Fills a chunk's buffer (its first bytes) and says how many bytes it holds.
using ChunkReader = std::function<toolkit::Result<std::size_t>(std::uint64_t chunk, std::span<std::uint8_t> into)>;
// Uses a filled chunk, in order.
using ChunkUser = std::function<toolkit::Status(std::uint64_t chunk, std::span<const std::uint8_t> bytes)>;

// Reads chunks 0 to count - 1 with read (on a helper thread, one chunk ahead) and hands
// each to use on the calling thread, in order; stops at the first failure of either and
// returns it (a failed read after a failed use is not reported). chunk_bytes bounds each
// chunk. Without a thread to spare, reads and uses take turns on the calling thread.
toolkit::Status ReadAhead(std::uint64_t count, std::size_t chunk_bytes, const ChunkReader& read, const ChunkUser& use);

}  // namespace disc
