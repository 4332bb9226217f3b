// When Discpin's "書" button may be pressed.
#pragma once

#include <cstdint>

namespace relocate {

// Three successful steps ("IMG", "FILE" or "▽") open the gate, as long as an image
// and a file are held; a cancelled or failed step closes it until the next success.
class WriteGate {
 public:
  static constexpr std::uint32_t kStepsToOpen = 3;

  void StepSucceeded() {
    ++steps_;
    last_step_failed_ = false;
  }
  void StepFailed() { last_step_failed_ = true; }

  bool Allows(bool image_held, bool file_held) const {
    return steps_ >= kStepsToOpen && !last_step_failed_ && image_held && file_held;
  }
  std::uint32_t steps() const { return steps_; }

 private:
  std::uint32_t steps_ = 0;
  bool last_step_failed_ = false;
};

}  // namespace relocate
