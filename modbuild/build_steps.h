// The steps of a build, each one an existing engine run on the image being built.
#pragma once

#include <filesystem>
#include <string>

#include "disc/journal/image_edit.h"
#include "modbuild/change_recorder.h"
#include "modbuild/manifest.h"
#include "toolkit/result.h"

namespace modbuild {

struct StepResult {
  std::string summary;  // one line: what the step wrote, and where
  ByteRanges changed;   // bytes of the image whose content it changed
};

// Runs step on the image at image_path, opened for writing for the step's time and
// written through an edit made with options. Refusals and errors name what is wrong;
// the caller adds the step and its line. A failed step leaves the image as it was.
toolkit::Result<StepResult> RunStep(const Step& step, const std::filesystem::path& image_path,
                                    const disc::EditOptions& options);

}  // namespace modbuild
