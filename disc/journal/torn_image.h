// An image that an interrupted edit or undo left torn (its journal ends in an unfinished
// record) holds neither its old content nor its new: a report or a copy of it tells of
// an image that never existed. Commands that read an image refuse such a one.
#pragma once

#include <filesystem>
#include <string>

#include "toolkit/result.h"

namespace disc {

enum class TornImageRead {
  Refuse,       // data for another use (sectors, files, a patch): never read torn
  OfferAsIs,    // a report: --as-is reads it as it is
};

// Ok unless the image at path is torn. Otherwise ErrorCode::Refused, naming the image as
// shown, the interrupted edit and how to resolve it (kessa undo IMAGE), or, while another
// program holds the image for writing, that its edit is still running.
toolkit::Status RefuseTornImage(const std::filesystem::path& path, const std::string& shown, TornImageRead read);

}  // namespace disc
