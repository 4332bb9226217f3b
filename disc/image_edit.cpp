#include "disc/image_edit.h"

namespace disc {

// Placeholder until the journal lands: writes go straight to the image.
Result<std::unique_ptr<ImageEdit>> ImageEdit::Begin(const std::filesystem::path& path, EditOptions options,
                                                    std::ostream& /*notices*/) {
  auto image = DiscImage::Open(path);
  if (!image) return image.error();
  return std::unique_ptr<ImageEdit>(new ImageEdit(std::move(*image), std::move(options)));
}

Status ImageEdit::WriteUserData(Lba lba, std::uint32_t count, std::span<const std::uint8_t> from) {
  return DirectWriter(image_).WriteUserData(lba, count, from);
}

Status ImageEdit::WriteRaw(std::uint64_t offset, std::span<const std::uint8_t> from) {
  return DirectWriter(image_).WriteRaw(offset, from);
}

Status ImageEdit::Commit() { return image_.file().Flush(); }

}  // namespace disc
