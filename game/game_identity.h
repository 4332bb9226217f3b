// Whether an image is the game's, told by its content rather than its size: an ISO 9660
// volume with an identifier whose four battle entity files have the records the editor
// relies on (names, first sectors, sizes). An image grown past its files stays the game's.
#pragma once

#include <optional>
#include <string>

#include "disc/image/disc_image.h"

namespace game {

struct GameVerdict {
  bool game = false;
  std::string reason;                 // why, in a sentence: "volume X holds ENTD1.ENT to ..."
  std::optional<std::string> volume;  // the volume identifier, when there is a volume
};

// Reads the image's volume (descriptor and directories, bounded) and looks up the four
// battle entity files. Read errors count as "not the game's", with the error as reason.
GameVerdict RecogniseGame(disc::DiscImage& image);

// The refusal of an image that is not the game's, naming it and the reason.
toolkit::Error NotTheGameRefusal(const disc::DiscImage& image, const GameVerdict& verdict);

}  // namespace game
