/*
 * Shares work between a fixed set of helper threads and the calling thread. Run cuts a range into
 * shares and RunOnAll repeats one call; both go through RunParts, which publishes the part under
 * the mutex, opens a new round, does part 0 itself and waits until the helpers, looping in Serve,
 * have counted busy_ down to zero. One round is in flight at a time, so calls must not overlap or
 * nest.
 */
#include "disc/sectors/sector_workers.h"

#include <algorithm>
#include <system_error>

namespace disc {

SectorWorkers::SectorWorkers(unsigned helpers) {
  helpers_.reserve(helpers);
  for (unsigned i = 0; i < helpers; ++i) {
    try {
      helpers_.emplace_back([this, i] { Serve(i); });
    } catch (const std::system_error&) {
      break;  // fewer helpers only make the work slower
    }
  }
}

SectorWorkers::~SectorWorkers() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& helper : helpers_) helper.join();
}

unsigned SectorWorkers::HelpersForThisMachine() {
  static const unsigned helpers = std::clamp(std::thread::hardware_concurrency(), 1u, 8u) - 1;
  return helpers;
}

void SectorWorkers::Run(std::uint32_t count, const std::function<void(std::uint32_t, std::uint32_t)>& work) {
  const auto parts = static_cast<std::uint32_t>(helpers_.size() + 1);
  if (helpers_.empty() || count < 2 * parts) {
    work(0, count);
    return;
  }
  // Rounded up: 9 items over 4 parts give shares of 3, so the fourth part would begin at 9 and is
  // skipped.
  const std::uint32_t share = (count + parts - 1) / parts;
  RunParts([&](unsigned index) {
    const std::uint64_t begin = std::uint64_t{share} * index;
    const std::uint64_t end = std::min<std::uint64_t>(begin + share, count);
    if (begin < end) work(static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end));
  });
}

void SectorWorkers::RunOnAll(const std::function<void()>& work) {
  if (helpers_.empty()) {
    work();
    return;
  }
  RunParts([&](unsigned) { work(); });
}

void SectorWorkers::RunParts(const std::function<void(unsigned)>& part) {
  {
    std::lock_guard lock(mutex_);
    // The pointer stays valid for the helpers because this call returns only after busy_ reaches
    // zero.
    part_ = &part;
    busy_ = static_cast<unsigned>(helpers_.size());
    ++round_;
  }
  wake_.notify_all();
  part(0);
  std::unique_lock lock(mutex_);
  finished_.wait(lock, [this] { return busy_ == 0; });
  part_ = nullptr;
}

void SectorWorkers::Serve(unsigned index) {
  std::uint64_t seen = 0;
  for (;;) {
    std::unique_lock lock(mutex_);
    // Comparing rounds lets a helper that comes late to the wait still take the round, but not
    // twice.
    wake_.wait(lock, [&] { return stopping_ || round_ != seen; });
    if (stopping_) return;
    seen = round_;
    const auto* part = part_;
    lock.unlock();
    (*part)(index + 1);
    lock.lock();
    if (--busy_ == 0) finished_.notify_one();
  }
}

}  // namespace disc
