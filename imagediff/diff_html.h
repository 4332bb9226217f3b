// A diff report as one self-contained HTML page: the report's tables, and pictures
// embedded as PNG where people would rather look than read.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "imagediff/image_diff.h"

namespace imagediff {

// A picture of the page: PNG bytes shown at their size, with a caption.
struct ReportPicture {
  std::string section;  // "Sprites", "Unit images", "Battle maps"
  std::string caption;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> png;
};

// Writes the page. Every text from the images (paths, names, labels) is escaped.
void WriteDiffHtml(std::ostream& out, const DiffReport& report, std::span<const ReportPicture> pictures);

// Base64 (RFC 4648, with padding), for data: URLs.
std::string Base64(std::span<const std::uint8_t> bytes);

}  // namespace imagediff
