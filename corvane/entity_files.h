// Loading the four battle entity files from a raw disc image into the store, writing
// them back into the same sectors and exporting them as separate files.
#pragma once

#include <filesystem>
#include <string_view>

#include "corvane/entd_store.h"
#include "disc/image/disc_image.h"
#include "disc/image/sector_writer.h"
#include "toolkit/result.h"

namespace corvane {

// Reads the user data of sectors 60353-60512 into the store, file by file. With
// check_size an image of any other size than the game's is refused with
// ErrorCode::BadFormat. Without it a short image is read as far as it goes: store bytes
// of sectors past its end stay as they were. On any error the store is unchanged.
toolkit::Status LoadEntityFiles(disc::DiscImage& image, bool check_size, EntdStore& store);

// True when the image holds the whole of sector 60512, so the files can be written in place.
bool ImageHoldsEntityFiles(const disc::DiscImage& image);

// Writes the store into the user data of the four files' sectors, headers and tails kept.
// An image that ends before the end of sector 60512 is refused (ErrorCode::Refused)
// and nothing is written.
toolkit::Status WriteEntityFiles(disc::SectorWriter& writer, const EntdStore& store);
toolkit::Status WriteEntityFiles(disc::DiscImage& image, const EntdStore& store);

// What an export did. On failure failed_file names the file that could not be created
// or written ("ENTD3.ENT"); the files created before it remain, empty.
struct ExportOutcome {
  toolkit::Status status;
  std::string_view failed_file;
  bool ok() const { return status.ok(); }
};

// Creates "ENTD1.ENT" to "ENTD4.ENT" in dir one after the other (an existing file is
// truncated), then writes each file's 81,920 bytes of the store. A file that cannot be
// created stops the export before any data is written and before later files are touched.
ExportOutcome ExportEntityFiles(const EntdStore& store, const std::filesystem::path& dir);

// The command line's export: "ENTD1.ENT" to "ENTD4.ENT" in dir created or replaced
// together, each new file written in full beside the old one before any is replaced, so
// a failure leaves the four previous files as they were.
toolkit::Status ReplaceEntityFiles(const EntdStore& store, const std::filesystem::path& dir);

// What a write-back did: the image write, then the export.
struct WriteBackOutcome {
  toolkit::Status image;        // when this failed nothing was exported
  ExportOutcome export_files;   // run only after the image was written
};

// The editor's write-back: WriteEntityFiles, then ExportEntityFiles into export_dir.
WriteBackOutcome WriteBackEntityFiles(disc::DiscImage& image, const EntdStore& store,
                                      const std::filesystem::path& export_dir);

}  // namespace corvane
