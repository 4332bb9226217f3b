// The picture readers' refusals: the toolkit's typed reasons (toolkit/picture_refusal.h),
// made here with the details the command line tells.
#pragma once

#include <string>
#include <utility>

#include "toolkit/picture_refusal.h"

namespace pictures {

using toolkit::PictureRefusal;
using toolkit::PictureRefused;
using toolkit::PictureResult;

// A refusal with its English detail, which reads on from the file's name ("is damaged: ...").
inline PictureRefused Refuse(PictureRefusal reason, std::string detail = {}) {
  PictureRefused refused{reason};
  refused.detail = std::move(detail);
  return refused;
}

}  // namespace pictures
