// What the "kessa entd" subcommands share: their options, opening an image and
// loading its store, writing it back.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "corvane/entd_store.h"
#include "toolkit/command_line.h"
#include "disc/image/disc_image.h"
#include "toolkit/file.h"

namespace corvane::cli {

// The arguments of one subcommand, split into positional ones and options.
struct EntdOptions {
  std::vector<std::string> positional;
  bool size_check = true;
  bool dry_run = false;
  bool json = false;                                // --json
  bool labels = false;                              // --labels (dump)
  bool as_is = false;                               // --as-is: a report on a torn image
  bool keep_tails = false;                          // write as the editor does: tails kept
  bool save_undo = true;                            // false: --no-undo
  std::string command_line;                         // for the undo record
  std::optional<std::filesystem::path> output;      // -o FILE
  std::optional<std::filesystem::path> export_dir;  // --export DIR
  toolkit::FileOpener open_file;                    // how a write opens the image and its journal (tests)
};

// Parses the options after the subcommand's name; unknown options are an error on io.err.
std::optional<EntdOptions> ParseEntdOptions(const toolkit::cli::Arguments& args, toolkit::cli::Streams io);

// An image with its store loaded.
struct LoadedImage {
  disc::DiscImage image;
  EntdStore store;
};

// Opens the image (for writing when writable, after rolling back an interrupted edit)
// and loads its store, honouring the size
// check; reports on io.err and returns nothing on failure.
std::optional<LoadedImage> OpenAndLoad(const std::string& path, bool size_check, bool writable,
                                       toolkit::cli::Streams io, const toolkit::FileOpener& opener = {});

// Parses a decimal or 0x-prefixed hexadecimal number.
std::optional<std::uint64_t> ParseNumber(const std::string& text);

// Parses an event number 0-511 or a slot number 0-15; reports on io.err.
std::optional<EventIndex> ParseEvent(const std::string& text, toolkit::cli::Streams io);
std::optional<SlotIndex> ParseSlot(const std::string& text, toolkit::cli::Streams io);

// Makes dir (and its parents) if it is missing, as an export needs it; reports on io.err.
bool CheckExportDirectory(const std::filesystem::path& dir, toolkit::cli::Streams io);

// Writes the store into the image in one journaled edit (kessa undo takes it back) and, when asked, exports the four files; reports
// what was done on io.out (first changes, what the caller has to tell of them, once the image is written) and failures on io.err.
int WriteBack(LoadedImage& loaded, const EntdOptions& options, toolkit::cli::Streams io, const std::string& changes = {});

// Exports the four files into dir, replacing the four earlier files together; reports on io.
int Export(const EntdStore& store, const std::filesystem::path& dir, toolkit::cli::Streams io);

// Prints "kessa entd SUBCOMMAND: message" on io.err and returns the usage exit code.
int UsageError(toolkit::cli::Streams io, const std::string& subcommand, const std::string& message);

}  // namespace corvane::cli
