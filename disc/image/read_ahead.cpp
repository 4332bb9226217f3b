#include "disc/image/read_ahead.h"

#include <array>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "toolkit/aligned_buffer.h"

namespace disc {

toolkit::Status ReadAhead(std::uint64_t count, std::size_t chunk_bytes, const ChunkReader& read, const ChunkUser& use) {
  std::array<toolkit::AlignedBuffer, 2> buffers;
  for (auto& buffer : buffers) buffer.First(chunk_bytes);
  // Chunk i goes into buffers[i % 2]; the reader may be one chunk ahead of the user.
  std::mutex mutex;
  std::condition_variable changed;
  std::uint64_t read_up_to = 0;  // chunks filled
  std::uint64_t used_up_to = 0;  // chunks handed back
  bool stop = false;
  std::optional<toolkit::Error> read_failure;
  std::array<std::size_t, 2> filled{};

  const auto reader = [&] {
    for (std::uint64_t chunk = 0; chunk < count; ++chunk) {
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return stop || chunk < used_up_to + 2; });
        if (stop) return;
      }
      auto got = read(chunk, buffers[chunk % 2].First(chunk_bytes));
      std::lock_guard lock(mutex);
      if (!got) {
        read_failure = got.error();
        stop = true;
      } else {
        filled[chunk % 2] = *got;
        ++read_up_to;
      }
      changed.notify_all();
      if (stop) return;
    }
  };

  std::thread helper;
  try {
    helper = std::thread(reader);
  } catch (const std::system_error&) {
    // No thread to spare: read and use in turn.
    for (std::uint64_t chunk = 0; chunk < count; ++chunk) {
      auto got = read(chunk, buffers[0].First(chunk_bytes));
      if (!got) return got.error();
      if (toolkit::Status used = use(chunk, buffers[0].First(*got)); !used) return used;
    }
    return toolkit::Ok();
  }
  toolkit::Status result = toolkit::Ok();
  for (std::uint64_t chunk = 0; chunk < count; ++chunk) {
    std::size_t bytes = 0;
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return read_failure.has_value() || chunk < read_up_to; });
      if (chunk >= read_up_to) break;
      bytes = filled[chunk % 2];
    }
    result = use(chunk, buffers[chunk % 2].First(bytes));
    std::lock_guard lock(mutex);
    ++used_up_to;
    if (!result) stop = true;
    changed.notify_all();
    if (!result) break;
  }
  {
    std::lock_guard lock(mutex);
    stop = true;
  }
  changed.notify_all();
  helper.join();
  if (!result) return result;
  if (read_failure) return *read_failure;
  return toolkit::Ok();
}

}  // namespace disc
