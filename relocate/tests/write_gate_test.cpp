#include "relocate/write_gate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace relocate {
namespace {

// Discpin's gate: three steps, each a successful "IMG", "FILE" or "▽".
constexpr std::uint32_t kDiscpinSteps = 3;

// A user's steps: 'S' a successful one, 'F' a cancelled or failed one.
struct GateCase {
  const char* steps;
  bool image_held;
  bool file_held;
  bool allows;
};

TEST(WriteGateTest, OpensAfterThreeSuccessesWithImageAndFileHeld) {
  const GateCase cases[] = {
      {"", true, true, false},
      {"SS", true, true, false},
      {"SSS", true, true, true},
      {"SSSS", true, true, true},
      {"SSS", false, false, false},  // "▽" three times: nothing to write
      {"SSS", true, false, false},
      {"SSS", false, true, false},
      {"SSSF", true, true, false},   // a cancelled dialog withholds the write
      {"SSSFS", true, true, true},   // until the next successful step
      {"FSSS", true, true, true},
      {"SSFS", true, true, true},    // failures do not count as steps, nor undo them
  };
  for (const GateCase& c : cases) {
    WriteGate gate(kDiscpinSteps);
    for (const char step : std::string(c.steps)) {
      if (step == 'S') {
        gate.StepSucceeded();
      } else {
        gate.StepFailed();
      }
    }
    EXPECT_EQ(gate.Allows(c.image_held, c.file_held), c.allows)
        << "steps \"" << c.steps << "\", image " << c.image_held << ", file " << c.file_held;
  }
}

}  // namespace
}  // namespace relocate
