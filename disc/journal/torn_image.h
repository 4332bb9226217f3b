// An image that an interrupted edit or undo left torn (its journal ends in an unfinished
// record) holds neither its old content nor its new: a report or a copy of it tells of
// an image that never existed. Commands that read an image refuse such a one.
#pragma once

#include <filesystem>
#include <string>

#include "toolkit/command_line.h"
#include "toolkit/result.h"

namespace disc {

enum class TornImageRead {
  Refuse,     // data for another use (sectors, files, a patch): a torn image is never read
  OfferAsIs,  // a report: --as-is reads it as it is
};

// Ok unless the image at path is torn. Otherwise ErrorCode::Refused, naming the image as
// shown, the interrupted edit and how to resolve it (kessa undo IMAGE) and, for a report,
// --as-is; or, while another program holds the image for writing, that its edit is still
// running.
toolkit::Status RefuseTornImage(const std::filesystem::path& path, const std::string& shown, TornImageRead read);

// For the command named command ("disc info") about to read the image given as
// argument: true when it may. A torn image is refused with "kessa COMMAND: ..." on
// io.err; with as_is (a report only) it is read after a warning saying so.
bool MayReadImage(const std::string& argument, TornImageRead read, bool as_is, const std::string& command,
                  toolkit::cli::Streams io);

}  // namespace disc
