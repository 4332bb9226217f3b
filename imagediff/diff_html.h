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

// A picture of the page: PNG bytes shown at scale times their size, with a caption; or,
// without PNG bytes, a plain line saying why a picture is not there.
struct ReportPicture {
  std::string section;  // "Sprites", "Unit images", "Battle maps"
  std::string subject;  // what is drawn; the pictures of one subject share a row
  std::string caption;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t scale = 1;
  std::vector<std::uint8_t> png;
};

// The plain line of a picture that is not drawn.
ReportPicture MissingPicture(std::string section, std::string subject, std::string line);

// Writes the page. Every text from the images (paths, names, labels) is escaped.
void WriteDiffHtml(std::ostream& out, const DiffReport& report, std::span<const ReportPicture> pictures);

// Base64 (RFC 4648, with padding), for data: URLs.
std::string Base64(std::span<const std::uint8_t> bytes);

}  // namespace imagediff
