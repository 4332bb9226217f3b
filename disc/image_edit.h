// An edit of an image by a kessa command: the image held exclusively, each change saved
// to the undo journal beside it before it is made, Form 1 tails kept valid.
#pragma once

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "disc/sector_writer.h"

namespace disc {

struct EditOptions {
  std::string command_line;  // recorded with the undo record
  bool keep_tails = false;   // write as the windows do: headers and tails kept
};

class ImageEdit final : public SectorWriter {
 public:
  // Opens the image for writing, held exclusively until the edit ends. An unfinished
  // record of an interrupted earlier edit is rolled back first and reported on notices.
  static Result<std::unique_ptr<ImageEdit>> Begin(const std::filesystem::path& path, EditOptions options,
                                                  std::ostream& notices);

  DiscImage& image() override { return image_; }
  Status WriteUserData(Lba lba, std::uint32_t count, std::span<const std::uint8_t> from) override;
  Status WriteRaw(std::uint64_t offset, std::span<const std::uint8_t> from) override;
  // Marks the edit complete; an edit never committed is rolled back by the next one.
  Status Commit();

 private:
  ImageEdit(DiscImage image, EditOptions options) : image_(std::move(image)), options_(std::move(options)) {}

  DiscImage image_;
  EditOptions options_;
};

}  // namespace disc
