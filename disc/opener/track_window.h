// One track of a file that holds several: the image sees only the track's bytes, and no
// write, growth or cut reaches the tracks after it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "toolkit/file.h"

namespace disc {

class TrackWindow final : public toolkit::File {
 public:
  // The bytes from begin on, up to end when another track follows (none: to the file's
  // end, which may grow); next_track names that track for refusals.
  TrackWindow(std::unique_ptr<toolkit::File> file, std::uint64_t begin, std::optional<std::uint64_t> end,
              std::string next_track);

  toolkit::Result<std::uint64_t> Size() override;
  toolkit::Result<std::size_t> ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override;
  toolkit::Status WriteAt(std::uint64_t offset, std::span<const std::uint8_t> from) override;
  toolkit::Status Flush() override { return file_->Flush(); }
  void StartWriteback(std::uint64_t offset, std::uint64_t length) override;
  bool AllowsConcurrentAccess() const override { return file_->AllowsConcurrentAccess(); }
  toolkit::Status Resize(std::uint64_t size) override;
  // The file the track lies in: its journal names that file.
  toolkit::Result<toolkit::FileIdentity> Identity() override { return file_->Identity(); }

 private:
  toolkit::Status RefuseBeyond(std::uint64_t end) const;

  std::unique_ptr<toolkit::File> file_;
  std::uint64_t begin_;
  std::optional<std::uint64_t> end_;
  std::string next_track_;
};

}  // namespace disc
