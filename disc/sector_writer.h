// Where an engine's writes into an image go: straight into the file, as the windows
// write (headers and tails kept), or through an edit that journals and refreshes them.
#pragma once

#include <cstdint>
#include <span>

#include "disc/disc_image.h"

namespace disc {

class SectorWriter {
 public:
  virtual ~SectorWriter() = default;
  // The image being written; reads go to it directly.
  virtual DiscImage& image() = 0;
  // Overwrites the user data of count sectors from lba with from (count x 2048 bytes);
  // sectors past the end of the image are appended.
  virtual Status WriteUserData(Lba lba, std::uint32_t count, std::span<const std::uint8_t> from) = 0;
  // Writes raw image bytes at offset (headers, tails, patches); the image grows as needed.
  virtual Status WriteRaw(std::uint64_t offset, std::span<const std::uint8_t> from) = 0;
};

// Writes exactly as the sector operations do: existing headers and tails kept, appended
// sectors with zero header and tail.
class DirectWriter final : public SectorWriter {
 public:
  explicit DirectWriter(DiscImage& image) : image_(image) {}
  DiscImage& image() override { return image_; }
  Status WriteUserData(Lba lba, std::uint32_t count, std::span<const std::uint8_t> from) override;
  Status WriteRaw(std::uint64_t offset, std::span<const std::uint8_t> from) override;

 private:
  DiscImage& image_;
};

}  // namespace disc
