#include "pictures/picture_refusal.h"

namespace pictures {

std::string PictureRefusalText(std::string_view file, const PictureError& error) {
  std::string text(file);
  // Details that start with a verb read on from the file's name; the others follow a colon.
  const bool continues = error.detail.starts_with("is ") || error.detail.starts_with("has ") ||
                         error.detail.starts_with("uses ");
  text += continues ? " " : ": ";
  text += error.detail;
  return text;
}

}  // namespace pictures
