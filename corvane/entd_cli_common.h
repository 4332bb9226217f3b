// What the "kessa entd" subcommands share: their options, opening an image and
// loading its store, writing it back.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "corvane/entd_store.h"
#include "toolkit/command_kit.h"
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
  std::optional<std::filesystem::path> output;      // -o FILE
  std::optional<std::filesystem::path> export_dir;  // --export DIR
};

// Parses the options after the subcommand's name; a bad one has been reported as a usage error.
std::optional<EntdOptions> ParseEntdOptions(const toolkit::cli::CommandContext& context,
                                            const toolkit::cli::Arguments& args);

// An image with its store loaded.
struct LoadedImage {
  disc::DiscImage image;
  EntdStore store;
};

// Opens the image (for writing when writable, after rolling back an interrupted edit,
// through the context's opener) and loads its store, honouring the size check; reports
// and returns nothing on failure.
std::optional<LoadedImage> OpenAndLoad(const toolkit::cli::CommandContext& context, const std::string& path,
                                       bool size_check, bool writable);

// Parses a decimal or 0x-prefixed hexadecimal number.
std::optional<std::uint64_t> ParseNumber(const std::string& text);

// Parses an event number 0-511 or a slot number 0-15; a bad one has been reported as a
// usage error.
std::optional<EventIndex> ParseEvent(const toolkit::cli::CommandContext& context, const std::string& text);
std::optional<SlotIndex> ParseSlot(const toolkit::cli::CommandContext& context, const std::string& text);

// Makes dir (and its parents) if it is missing, as an export needs it; reports failures.
bool CheckExportDirectory(const toolkit::cli::CommandContext& context, const std::filesystem::path& dir);

// Writes the store into the image in one journaled edit (kessa undo takes it back) and,
// when asked, exports the four files; reports what was done (first changes, what the
// caller has to tell of them, once the image is written) and what failed.
int WriteBack(const toolkit::cli::CommandContext& context, LoadedImage& loaded, const EntdOptions& options,
              const std::string& changes = {});

// Exports the four files into dir, replacing the four earlier files together.
int Export(const toolkit::cli::CommandContext& context, const EntdStore& store, const std::filesystem::path& dir);

}  // namespace corvane::cli
