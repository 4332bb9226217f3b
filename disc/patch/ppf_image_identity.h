// The line kessa writes into a patch's file id to name the image the patch was made for:
//   "original image: 541315152 bytes, SHA-1 2fd4e1c67a2d28fced849ee1bb76e7391b93eb12"
// Other patchers show the file id as text and ignore the line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "disc/patch/ppf_format.h"
#include "toolkit/file.h"
#include "toolkit/result.h"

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

// The size and SHA-1 of the first size bytes of file.
toolkit::Result<PpfImageIdentity> IdentityOf(toolkit::File& file, std::uint64_t size);

// When the patch names the image it was made for and the image is another one, the text
// that says so ("this patch was made for the image with SHA-1 ...; IMAGE has ..."); the
// image is hashed only when its size is the one named.
toolkit::Result<std::optional<std::string>> IdentityMismatch(const PpfPatch& patch, toolkit::File& image,
                                                             std::uint64_t size, std::string_view image_name);

}  // namespace disc
