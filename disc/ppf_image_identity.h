// The line kessa writes into a patch's file id to name the image the patch was made for:
//   "original image: 541315152 bytes, SHA-1 2fd4e1c67a2d28fced849ee1bb76e7391b93eb12"
// Other patchers show the file id as text and ignore the line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace disc {

struct PpfImageIdentity {
  std::uint64_t size = 0;
  std::string sha1;  // 40 lowercase hexadecimal digits
  bool operator==(const PpfImageIdentity&) const = default;
};

inline constexpr std::string_view kImageIdentityPrefix = "original image: ";

// The line, without a line end.
std::string ImageIdentityLine(const PpfImageIdentity& identity);

// The file id text with the line added at its end (on a line of its own).
std::string FileIdWithIdentity(std::string_view file_id, const PpfImageIdentity& identity);

// The identity a file id names, when one of its lines is exactly such a line.
std::optional<PpfImageIdentity> FindImageIdentity(std::string_view file_id);

// "this patch was made for the image with SHA-1 X (N bytes); IMAGE has Y (M bytes)"
std::string IdentityMismatchText(const PpfImageIdentity& expected, std::string_view image_name,
                                 const PpfImageIdentity& found);

}  // namespace disc
