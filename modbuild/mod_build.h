// A build of a mod: the base image checked by its SHA-1, copied beside the output's
// final name, the manifest's steps run on the copy in order, the patch made from base
// and copy, and the outputs renamed into place only when everything succeeded.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "disc/patch/ppf_make.h"
#include "modbuild/change_recorder.h"
#include "modbuild/manifest.h"
#include "toolkit/result.h"

namespace modbuild {

struct BuildOptions {
  // Every check and every step run on a scratch copy beside the output, which is then
  // removed: no output is written or replaced.
  bool check_only = false;
};

struct StepReport {
  std::size_t number = 0;
  std::uint32_t line = 0;
  std::string kind;
  std::string summary;
  std::vector<ByteRange> changed;  // image bytes whose content the step changed
};

struct BuildReport {
  std::vector<StepReport> steps;
  std::uint64_t image_bytes = 0;
  std::optional<disc::PpfMakeReport> patch;
};

// Told what the build is doing, a line at a time ("checking the base image").
using BuildProgress = std::function<void(const std::string& line)>;

// Runs the build. Refused with the step, its manifest line and the reason; a failed
// build leaves no output and no file of its own behind, and never writes the base.
toolkit::Result<BuildReport> RunBuild(const Manifest& manifest, const BuildOptions& options,
                                      const BuildProgress& progress = {});

// "step 3 (line 20, sprite)".
std::string StepName(const Step& step);

}  // namespace modbuild
