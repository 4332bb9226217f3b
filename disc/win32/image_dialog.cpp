/*
 * Runs the dialog before touching the held image, so a cancel leaves it as it was and a failed
 * open leaves the holder empty.
 */
#include "disc/win32/image_dialog.h"

namespace disc::win32 {

OpenOutcome OpenImage(HWND owner, const toolkit::win32::FileDialog& dialog,
                      std::optional<disc::DiscImage>& held) {
  const auto path = toolkit::win32::ChooseFileToOpen(owner, dialog);
  if (!path) return OpenOutcome::Cancelled;
  held.reset();
  auto image = disc::DiscImage::Open(*path);
  if (!image) return OpenOutcome::Failed;
  held.emplace(std::move(*image));
  return OpenOutcome::Opened;
}

}  // namespace disc::win32
