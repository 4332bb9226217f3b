/*
 * Maps offsets within one track to offsets in the file it owns by adding the track's start. Where
 * an end is set, reads are shortened at it, writes that would cross it are refused whole, and the
 * length is fixed. Without one, the track runs to the file's end and may grow.
 */
#include "disc/opener/track_window.h"

#include <algorithm>

namespace disc {

using toolkit::ErrorCode;
using toolkit::MakeError;

TrackWindow::TrackWindow(std::unique_ptr<toolkit::File> file, std::uint64_t begin,
                         std::optional<std::uint64_t> end, std::string next_track)
    : file_(std::move(file)), begin_(begin), end_(end), next_track_(std::move(next_track)) {}

toolkit::Result<std::uint64_t> TrackWindow::Size() {
  auto size = file_->Size();
  if (!size) return size.error();
  const std::uint64_t stop = end_ ? std::min(*end_, *size) : *size;
  // A file that stops before the track begins gives 0 instead of wrapping below zero.
  return stop > begin_ ? stop - begin_ : 0;
}

toolkit::Result<std::size_t> TrackWindow::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) {
  if (end_) {
    const std::uint64_t room = *end_ - begin_;
    if (offset >= room) return std::size_t{0};
    into = into.first(static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), room - offset)));
  }
  return file_->ReadAt(begin_ + offset, into);
}

toolkit::Status TrackWindow::RefuseBeyond(std::uint64_t end) const {
  if (!end_ || end <= *end_ - begin_) return toolkit::Ok();
  return MakeError(ErrorCode::Refused, "the write would reach " + next_track_ +
                                           ", which follows the data track in the same file");
}

toolkit::Status TrackWindow::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> from) {
  // Checked before anything is written: with room for 94,080 bytes, 2 bytes at offset 94,079 end
  // at 94,081 and are refused.
  if (toolkit::Status beyond = RefuseBeyond(offset + from.size()); !beyond) return beyond;
  return file_->WriteAt(begin_ + offset, from);
}

void TrackWindow::StartWriteback(std::uint64_t offset, std::uint64_t length) {
  file_->StartWriteback(begin_ + offset, length);
}

toolkit::Status TrackWindow::Resize(std::uint64_t size) {
  if (end_) {
    // The track's length is fixed by the one after it: only its own length is kept.
    if (size == *end_ - begin_) return toolkit::Ok();
    return MakeError(ErrorCode::Refused, "the data track cannot change its length: " + next_track_ +
                                             " follows it in the same file");
  }
  // The file keeps the bytes ahead of the track, so they count towards its new size.
  return file_->Resize(begin_ + size);
}

}  // namespace disc
