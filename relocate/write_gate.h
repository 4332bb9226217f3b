// When a program's write button may be pressed: Discpin's "書" and Sprelay's "書き込み".
#pragma once

#include <cstdint>

namespace relocate {

// At least steps_to_open successful steps open the gate, as long as both things the
// write needs are held; a cancelled or failed step closes it until the next success.
class WriteGate {
 public:
  explicit constexpr WriteGate(std::uint32_t steps_to_open) : steps_to_open_(steps_to_open) {}

  void StepSucceeded() {
    ++steps_;
    last_step_failed_ = false;
  }
  void StepFailed() { last_step_failed_ = true; }

  bool Allows(bool image_held, bool file_held) const {
    return steps_ >= steps_to_open_ && !last_step_failed_ && image_held && file_held;
  }
  std::uint32_t steps() const { return steps_; }

 private:
  std::uint32_t steps_to_open_;
  std::uint32_t steps_ = 0;
  bool last_step_failed_ = false;
};

}  // namespace relocate
