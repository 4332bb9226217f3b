/*
 * Decodes one directory record from a directory's bytes and patches the location and length of an
 * existing one. Decoding checks the record's own length and bounds first, then the identifier,
 * then the two-way numbers, so each read relies on a check made before it. The write functions
 * check nothing themselves: their span must begin at the record's first byte and reach past the
 * fields they write.
 */
#include "disc/iso9660/iso9660_record.h"

#include "toolkit/byte_order.h"

namespace disc::iso {
namespace {

using R = DirectoryRecordLayout;
constexpr std::size_t kBlockBytes = RawSectorLayout::kUserDataBytes;

Error Bad(std::size_t offset, const std::string& why) {
  return MakeError(ErrorCode::BadFormat, "the directory record at byte " + std::to_string(offset) + " " + why);
}

}  // namespace

Result<DirectoryRecord> DecodeDirectoryRecord(std::span<const std::uint8_t> directory, std::size_t offset) {
  if (offset >= directory.size()) return Bad(offset, "lies past the directory's end");
  DirectoryRecord record;
  record.length = directory[offset + R::kLengthAt];
  if (record.length < R::kMinimumBytes) {
    return Bad(offset, "is " + std::to_string(record.length) + " bytes long, shorter than 34");
  }
  // A 40-byte record at offset 2030 would end at 2070, past 2048, and is refused. The second test
  // covers a directory whose data ends before its sector does.
  if (offset % kBlockBytes + record.length > kBlockBytes || offset + record.length > directory.size()) {
    return Bad(offset, "crosses the end of its sector");
  }
  const auto bytes = directory.subspan(offset, record.length);
  const std::size_t identifier_length = bytes[R::kIdentifierLengthAt];
  // The sum must stay within the record, or the name would take in bytes of the next one. An empty
  // identifier is refused as well.
  if (identifier_length == 0 || R::kIdentifierAt + identifier_length > record.length) {
    return Bad(offset, "has an identifier of " + std::to_string(identifier_length) +
                           " bytes that does not fit its length of " + std::to_string(record.length));
  }
  // The number is stored in both byte orders; the result is empty when the halves disagree, and
  // the error then shows both values.
  const auto lba = toolkit::read_both_endian32(bytes, R::kExtentAt);
  if (!lba) {
    return Bad(offset, "gives two different extent locations (little-endian " +
                           std::to_string(toolkit::read_le32(bytes, R::kExtentAt)) + ", big-endian " +
                           std::to_string(toolkit::read_be32(bytes, R::kExtentAt + 4)) + ")");
  }
  const auto size = toolkit::read_both_endian32(bytes, R::kDataLengthAt);
  if (!size) {
    return Bad(offset, "gives two different data lengths (little-endian " +
                           std::to_string(toolkit::read_le32(bytes, R::kDataLengthAt)) + ", big-endian " +
                           std::to_string(toolkit::read_be32(bytes, R::kDataLengthAt + 4)) + ")");
  }
  record.lba = *lba;
  record.size = *size;
  record.flags = bytes[R::kFlagsAt];
  const auto identifier = bytes.subspan(R::kIdentifierAt, identifier_length);
  record.identifier.assign(identifier.begin(), identifier.end());
  // The system use field starts after the identifier and its pad byte (even lengths).
  const std::size_t system_use = R::kIdentifierAt + identifier_length + (identifier_length % 2 == 0 ? 1 : 0);
  // A 9-byte identifier has no pad and an 8-byte one has one, so both put this field at the same
  // offset. The length test comes first, so a record too short for the field simply has no XA
  // data.
  if (system_use + XaFieldLayout::kBytes <= record.length &&
      bytes[system_use + XaFieldLayout::kSignatureAt] == 'X' &&
      bytes[system_use + XaFieldLayout::kSignatureAt + 1] == 'A') {
    record.has_xa = true;
    record.xa_attributes = toolkit::read_be16(bytes, system_use + XaFieldLayout::kAttributesAt);
  }
  return record;
}

std::string NameWithoutVersion(const std::string& identifier) {
  // Only the last semicolon counts: "A;1;1" gives "A;1", and a name without one comes back whole.
  const auto separator = identifier.rfind(';');
  return separator == std::string::npos ? identifier : identifier.substr(0, separator);
}

void WriteRecordLba(std::span<std::uint8_t> record, Lba lba) {
  toolkit::write_both_endian32(record, R::kExtentAt, lba);
}

// Both byte orders of both numbers are written, since DecodeDirectoryRecord refuses halves that
// differ. The record's length, flags and identifier are untouched, so its neighbours stay where
// they are.
void WriteRecordExtent(std::span<std::uint8_t> record, Lba lba, std::uint32_t size) {
  toolkit::write_both_endian32(record, R::kExtentAt, lba);
  toolkit::write_both_endian32(record, R::kDataLengthAt, size);
}

}  // namespace disc::iso
