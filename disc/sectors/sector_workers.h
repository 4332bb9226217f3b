// Threads kept for the life of an edit, so that each chunk's sectors are shared out over
// the cores without starting threads for every chunk.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace disc {

class SectorWorkers {
 public:
  // helpers threads beside the calling one; 0 does all the work on the caller.
  explicit SectorWorkers(unsigned helpers);
  ~SectorWorkers();
  SectorWorkers(const SectorWorkers&) = delete;
  SectorWorkers& operator=(const SectorWorkers&) = delete;

  // Calls work(begin, end) on disjoint parts covering [0, count), on the helpers and the
  // calling thread, and returns when every part is done. work must not throw.
  void Run(std::uint32_t count, const std::function<void(std::uint32_t, std::uint32_t)>& work);
  // Calls work() once on every helper and on the calling thread, and returns when all
  // calls have returned: for work that takes its own pieces. work must not throw.
  void RunOnAll(const std::function<void()>& work);

  unsigned helpers() const { return static_cast<unsigned>(helpers_.size()); }
  // Helpers worth having on this machine: one per further core, at most seven.
  static unsigned HelpersForThisMachine();

 private:
  void Serve(unsigned index);
  // Runs part(i) for i = 0 .. helpers on the helpers (i >= 1) and the caller (i = 0).
  void RunParts(const std::function<void(unsigned)>& part);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  const std::function<void(unsigned)>* part_ = nullptr;
  std::uint64_t round_ = 0;  // counts Run calls, so a helper takes each part once
  unsigned busy_ = 0;        // helpers still on the current round
  bool stopping_ = false;
  std::vector<std::thread> helpers_;
};

}  // namespace disc
