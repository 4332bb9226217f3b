// A mod as a folder: the manifest that names the base image, the outputs and the ordered
// steps of a build. Read as untrusted input: every key is known, every value checked for
// its kind, and every mistake named with its line.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "sheetbuilder/sheet_inputs.h"
#include "toolkit/result.h"
#include "unitimage/slot_table.h"

namespace modbuild {

// The manifest a build reads when none is named.
inline constexpr std::string_view kDefaultManifest = "kessa-mod.toml";

using Sha1 = std::array<std::uint8_t, 20>;

// Where a step writes its file: over its own extent, at a sector, in the lowest free run
// of the volume, or past every extent.
struct Placement {
  enum class Kind { kInPlace, kLba, kFree, kEnd };
  Kind kind = Kind::kInPlace;
  std::uint32_t lba = 0;  // with kLba
};

// Battle units from a CSV, as `entd load` takes them.
struct UnitsStep {
  std::filesystem::path csv;
};

// A sprite position from a sprite file, or from pictures and palettes as `sheet build`
// takes them (sheet = { kind, attack, wait or sheet, face, palettes = { SLOT = FILE } }).
struct SpriteStep {
  std::uint32_t position = 0;
  std::optional<std::filesystem::path> file;
  std::optional<sheetbuilder::SheetInputs> sheet;
  Placement at;
  bool clear_old = false;
  bool overwrite = false;  // a relocation may write over data
};

// A file of the ISO tree replaced by path, as `iso put` does.
struct IsoPutStep {
  std::string iso_path;
  std::filesystem::path file;
  Placement at;
  bool clear_old = false;
  bool overwrite = false;  // a relocation may write over data
};

// A file written at a sector, as `disc place` does.
struct PlaceStep {
  std::uint32_t lba = 0;
  std::filesystem::path file;
  bool overwrite = false;  // the sectors may hold data
};

// Bytes set at an offset inside a file of the ISO tree, over the bytes expected there.
struct BytesStep {
  std::string iso_path;
  std::uint64_t offset = 0;
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint8_t> expect;
};

// Unit images from a folder of pictures into a unit image file of the ISO tree, as
// `unitimage import FILE DIR` stores them, with palette 1, 2 or 3 of each slot.
struct UnitImagesStep {
  std::string iso_path;
  std::filesystem::path folder;
  unitimage::PaletteChoice palette = 0;  // 0 for palette 1
};

using StepAction = std::variant<UnitsStep, SpriteStep, IsoPutStep, PlaceStep, BytesStep, UnitImagesStep>;

struct Step {
  std::size_t number = 0;  // 1 for the first step
  std::uint32_t line = 0;  // of its [[step]] header
  StepAction action;
};

// "units", "sprite", "iso_put", "place", "set_bytes" or "unit_images": the key that names a step's kind.
std::string_view StepKindName(const StepAction& action);

struct Manifest {
  std::filesystem::path file;    // the manifest itself
  std::filesystem::path folder;  // what every path in it is relative to
  std::filesystem::path base_image;
  Sha1 base_sha1{};
  std::filesystem::path output_image;
  std::optional<std::filesystem::path> output_patch;
  std::optional<std::filesystem::path> report;
  std::optional<std::filesystem::path> report_maps;  // holds the report's mapdata/ and unitbmp/
  std::map<std::uint32_t, std::uint32_t> report_event_maps;  // event = map the report draws it on
  std::string description;
  std::vector<Step> steps;
};

// Parses text, the manifest read from file. Paths become paths under file's folder;
// outputs must stay inside that folder (a shared mod folder must not write elsewhere).
// Refused (ErrorCode::BadFormat) with "FILE:LINE: reason".
toolkit::Result<Manifest> ParseManifest(std::string_view text, const std::filesystem::path& file);

// Reads and parses the manifest at file (at most 1 MiB).
toolkit::Result<Manifest> ReadManifest(const std::filesystem::path& file);

}  // namespace modbuild
