/*
 * Recognises an image by walking the table of entity files in order and stopping at the first that
 * is absent, displaced or of another size; that mismatch becomes the reason. The verdict starts
 * out negative and turns positive once the whole table has passed, so each early return is a
 * refusal. The refusal error is built from the same verdict, which keeps message and decision in
 * step.
 */
#include "game/game_identity.h"

#include <algorithm>
#include <cctype>

#include "corvane/entd_store.h"
#include "disc/iso9660/iso9660_reader.h"
#include "disc/opener/image_opener.h"

namespace game {
namespace {

using disc::iso::FileKind;
using disc::iso::Volume;
using disc::iso::VolumeEntry;

std::string Upper(std::string_view text) {
  std::string upper(text);
  // The cast matters: toupper is undefined for a negative char, which a byte above 127 is where
  // char is signed.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// The file identifier without its ";1" version.
std::string_view BareName(std::string_view identifier) { return identifier.substr(0, identifier.find(';')); }

// Ignores case and version, so "entd1.ent" finds "ENTD1.ENT;1". The result points into
// volume.entries, so the volume must outlive it; null means no such file.
const VolumeEntry* FindFile(const Volume& volume, std::string_view name) {
  const std::string wanted = Upper(name);
  const VolumeEntry* found = nullptr;
  for (const VolumeEntry& entry : volume.entries) {
    if (entry.kind == FileKind::kDirectory || Upper(BareName(entry.identifier)) != wanted) continue;
    // A file of the right name at the right place wins over others of that name.
    if (found == nullptr || entry.lba == corvane::kEntityFiles[0].first_lba) found = &entry;
  }
  return found;
}

std::string Thousands(std::uint64_t value) {
  std::string digits = std::to_string(value);
  // Working from the right keeps the positions still to come valid: 1234567 gets a comma at 4,
  // then at 1.
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

using corvane::kEntityFileBytes;

}  // namespace

GameVerdict RecogniseGame(disc::DiscImage& image) {
  GameVerdict verdict;
  auto volume = disc::iso::ReadVolume(image);
  if (!volume) {
    verdict.reason = "no readable ISO 9660 volume (" + volume.error().detail + ")";
    return verdict;
  }
  // Set before the checks, so that a refused image still tells its volume.
  verdict.volume = volume->identifier;
  const std::string named = "volume \"" + volume->identifier + "\"";
  if (volume->identifier.empty()) {
    verdict.reason = "the volume has no identifier";
    return verdict;
  }
  for (const corvane::EntityFile& file : corvane::kEntityFiles) {
    const VolumeEntry* entry = FindFile(*volume, file.name);
    if (entry == nullptr) {
      verdict.reason = named + " has no file " + std::string(file.name);
      return verdict;
    }
    if (entry->lba != file.first_lba || entry->size != kEntityFileBytes) {
      verdict.reason = named + ": " + entry->path.substr(1) + " lies at sector " + std::to_string(entry->lba) + " (" +
                       Thousands(entry->size) + " bytes), not at sector " + std::to_string(file.first_lba) + " (" +
                       Thousands(kEntityFileBytes) + " bytes) as in the game";
      return verdict;
    }
  }
  verdict.game = true;
  verdict.reason = named + " holds " + std::string(corvane::kEntityFiles.front().name) + " to " +
                   std::string(corvane::kEntityFiles.back().name) + " at sectors " +
                   std::to_string(corvane::kEntityFiles.front().first_lba) + "-" +
                   std::to_string(corvane::kLastEntityLba) + ", " + Thousands(kEntityFileBytes) + " bytes each";
  return verdict;
}

toolkit::Error NotTheGameRefusal(const disc::DiscImage& image, const GameVerdict& verdict) {
  const std::filesystem::path& named = image.source() ? image.source()->named : image.path();
  return toolkit::MakeError(toolkit::ErrorCode::BadFormat,
                            toolkit::PathText(named) + " is not the game's image: " + verdict.reason);
}

}  // namespace game
