/*
 * Writes, finds and checks the line in a patch's file id that names the original image by size and
 * SHA-1. ImageIdentityLine and ParseLine are the two halves of one format and share its fixed
 * texts, so changing either text would leave patches that already carry the line unrecognised.
 * IdentityMismatch ties the parts together: it looks for the line, compares sizes, then compares
 * digests. A patch without a file id or without such a line gives no text, so an empty result does
 * not prove that the image matches.
 */
#include "disc/patch/ppf_image_identity.h"

#include <cctype>

#include "toolkit/checksums.h"

namespace disc {
namespace {

constexpr std::string_view kBytesThenSha1 = " bytes, SHA-1 ";
constexpr std::size_t kSha1Digits = 40;

// Uppercase digits are refused: digests are compared as plain text, where a difference in case
// would read as another image.
bool IsHexDigest(std::string_view text) {
  if (text.size() != kSha1Digits) return false;
  for (const char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c)) && (c < 'a' || c > 'f')) return false;
  }
  return true;
}

std::optional<PpfImageIdentity> ParseLine(std::string_view line) {
  // FindImageIdentity cuts at '\n' only, so a line that ended in CRLF still has its '\r' here.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (!line.starts_with(kImageIdentityPrefix)) return std::nullopt;
  line.remove_prefix(kImageIdentityPrefix.size());
  const std::size_t digits_end = line.find(kBytesThenSha1);
  // At most 19 digits are accepted, because 9999999999999999999 still fits in 64 bits; the sum
  // below therefore cannot overflow.
  if (digits_end == std::string_view::npos || digits_end == 0 || digits_end > 19) return std::nullopt;
  PpfImageIdentity identity;
  for (const char c : line.substr(0, digits_end)) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    identity.size = identity.size * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // The digest is everything left on the line, so text after the 40 digits makes the line fail.
  const std::string_view digest = line.substr(digits_end + kBytesThenSha1.size());
  if (!IsHexDigest(digest)) return std::nullopt;
  identity.sha1 = std::string(digest);
  return identity;
}

}  // namespace

std::string ImageIdentityLine(const PpfImageIdentity& identity) {
  return std::string(kImageIdentityPrefix) + std::to_string(identity.size) + std::string(kBytesThenSha1) + identity.sha1;
}

std::string FileIdWithIdentity(std::string_view file_id, const PpfImageIdentity& identity) {
  std::string text(file_id);
  // The line break goes in only when the text has an unfinished last line. An empty file id thus
  // becomes the identity line alone.
  if (!text.empty() && text.back() != '\n') text += "\r\n";
  return text + ImageIdentityLine(identity);
}

std::optional<PpfImageIdentity> FindImageIdentity(std::string_view file_id) {
  while (!file_id.empty()) {
    const std::size_t end = file_id.find('\n');
    // The first line that parses wins, and malformed ones are passed over. On the last line `end`
    // is npos, and substr then takes all that is left.
    if (auto identity = ParseLine(file_id.substr(0, end))) return identity;
    if (end == std::string_view::npos) break;
    file_id.remove_prefix(end + 1);
  }
  return std::nullopt;
}

std::string IdentityMismatchText(const PpfImageIdentity& expected, std::string_view image_name,
                                 const PpfImageIdentity& found) {
  return "this patch was made for the image with SHA-1 " + expected.sha1 + " (" + std::to_string(expected.size) +
         " bytes); " + std::string(image_name) + " has " + found.sha1 + " (" + std::to_string(found.size) + " bytes)";
}

toolkit::Result<PpfImageIdentity> IdentityOf(toolkit::File& file, std::uint64_t size) {
  auto sums = toolkit::ChecksumFile(file, size, {.crc32 = false, .md5 = false, .sha1 = true});
  if (!sums) return sums.error();
  return PpfImageIdentity{size, toolkit::HexText(sums->sha1)};
}

toolkit::Result<std::optional<std::string>> IdentityMismatch(const PpfPatch& patch, toolkit::File& image,
                                                             std::uint64_t size, std::string_view image_name) {
  if (!patch.file_id) return std::optional<std::string>{};
  const auto expected = FindImageIdentity(*patch.file_id);
  if (!expected) return std::optional<std::string>{};
  // A different size already proves another image, so this text gives the size found and no SHA-1.
  if (expected->size != size) {
    return std::optional<std::string>("this patch was made for the image with SHA-1 " + expected->sha1 + " (" +
                                      std::to_string(expected->size) + " bytes); " + std::string(image_name) + " is " +
                                      std::to_string(size) + " bytes");
  }
  auto found = IdentityOf(image, size);
  if (!found) return found.error();
  if (found->sha1 == expected->sha1) return std::optional<std::string>{};
  return std::optional<std::string>(IdentityMismatchText(*expected, image_name, *found));
}

}  // namespace disc
