#include "modbuild/change_recorder.h"

#include <algorithm>

namespace modbuild {
namespace {

using disc::RawSectorLayout;

// Raw writes are compared with the image this many bytes at a time.
constexpr std::size_t kRawPiece = std::size_t{1} << 20;

}  // namespace

void ByteRanges::Add(ByteRange range) {
  if (range.begin >= range.end) return;
  auto next = ranges_.upper_bound(range.begin);
  if (next != ranges_.begin()) {
    auto before = std::prev(next);
    if (before->second >= range.begin) {
      range.begin = before->first;
      range.end = std::max(range.end, before->second);
      next = ranges_.erase(before);
    }
  }
  while (next != ranges_.end() && next->first <= range.end) {
    range.end = std::max(range.end, next->second);
    next = ranges_.erase(next);
  }
  ranges_.emplace(range.begin, range.end);
}

std::optional<ByteRange> ByteRanges::FirstOverlap(const ByteRanges& other) const {
  for (const auto& [begin, end] : other.ranges_) {
    auto at = ranges_.upper_bound(begin);
    if (at != ranges_.begin() && std::prev(at)->second > begin) at = std::prev(at);
    if (at != ranges_.end() && at->first < end) return ByteRange{std::max(begin, at->first), std::min(end, at->second)};
  }
  return std::nullopt;
}

void ByteRanges::AddAll(const ByteRanges& other) {
  for (const auto& [begin, end] : other.ranges_) Add({begin, end});
}

std::vector<ByteRange> ByteRanges::List() const {
  std::vector<ByteRange> list;
  for (const auto& [begin, end] : ranges_) list.push_back({begin, end});
  return list;
}

// `next` holds runs of `run` bytes every `stride` bytes of the image from offset (user
// data of consecutive sectors, or one plain run); bytes past the image's end all count.
disc::Status ChangeRecorder::NoteChanges(std::uint64_t offset, std::span<const std::uint8_t> next,
                                          std::size_t stride, std::size_t run) {
  std::vector<std::uint8_t> old(run);
  disc::DiscImage& target = inner_.image();
  for (std::size_t piece = 0; piece * run < next.size(); ++piece) {
    const std::uint64_t at = offset + std::uint64_t{piece} * stride;
    const auto fresh = next.subspan(piece * run, std::min(run, next.size() - piece * run));
    std::size_t existing = 0;
    if (at < target.size()) {
      auto got = target.file().ReadAt(at, std::span(old).first(fresh.size()));
      if (!got) return got.error();
      existing = *got;
    }
    std::size_t i = 0;
    while (i < fresh.size()) {
      if (i < existing && old[i] == fresh[i]) {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < fresh.size() && (j >= existing || old[j] != fresh[j])) ++j;
      changed_.Add({at + i, at + j});
      i = j;
    }
  }
  return disc::Ok();
}

disc::Status ChangeRecorder::WriteUserData(disc::Lba lba, std::uint32_t count, std::span<const std::uint8_t> from) {
  if (disc::Status noted = NoteChanges(disc::UserDataOffset(lba), from, RawSectorLayout::kSectorBytes,
                                       RawSectorLayout::kUserDataBytes);
      !noted) {
    return noted;
  }
  return inner_.WriteUserData(lba, count, from);
}

disc::Status ChangeRecorder::WriteRaw(std::uint64_t offset, std::span<const std::uint8_t> from) {
  if (disc::Status noted = NoteChanges(offset, from, kRawPiece, kRawPiece); !noted) return noted;
  return inner_.WriteRaw(offset, from);
}

disc::Status ChangeRecorder::WriteRawRuns(std::span<const disc::RawRun> runs) {
  // Each run is compared with the image before any is written: a byte a later run sets
  // back is still noted by the earlier one, so nothing changed goes unnoted.
  for (const disc::RawRun& run : runs) {
    if (disc::Status noted = NoteChanges(run.offset, run.bytes, kRawPiece, kRawPiece); !noted) return noted;
  }
  return inner_.WriteRawRuns(runs);
}

}  // namespace modbuild
