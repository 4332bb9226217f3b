// What each step of a build changes: a writer that passes every write on and notes the
// byte ranges of the image whose content it changes, so that two steps writing the same
// bytes are caught however they write.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "disc/image/sector_writer.h"

namespace modbuild {

// Bytes [begin, end) of the image file.
struct ByteRange {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  bool operator==(const ByteRange&) const = default;
};

// Disjoint ranges, kept merged.
class ByteRanges {
 public:
  void Add(ByteRange range);
  // The first range of other that shares a byte with these, clipped to the shared part.
  std::optional<ByteRange> FirstOverlap(const ByteRanges& other) const;
  void AddAll(const ByteRanges& other);
  std::vector<ByteRange> List() const;
  bool empty() const { return ranges_.empty(); }

 private:
  std::map<std::uint64_t, std::uint64_t> ranges_;  // begin to end
};

class ChangeRecorder final : public disc::SectorWriter {
 public:
  explicit ChangeRecorder(disc::SectorWriter& inner) : inner_(inner) {}

  disc::DiscImage& image() override { return inner_.image(); }
  disc::Status WriteUserData(disc::Lba lba, std::uint32_t count, std::span<const std::uint8_t> from) override;
  disc::Status WriteRaw(std::uint64_t offset, std::span<const std::uint8_t> from) override;
  disc::Status WriteRawRuns(std::span<const disc::RawRun> runs) override;
  disc::Status SaveAhead(std::uint64_t offset, std::uint64_t length) override { return inner_.SaveAhead(offset, length); }

  const ByteRanges& changed() const { return changed_; }

 private:
  // Notes the bytes of [offset, offset + size) whose content differs from `next`.
  disc::Status NoteChanges(std::uint64_t offset, std::span<const std::uint8_t> next, std::size_t stride,
                           std::size_t run);

  disc::SectorWriter& inner_;
  ByteRanges changed_;
};

}  // namespace modbuild
