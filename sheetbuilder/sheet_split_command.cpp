#include "sheetbuilder/sheet_split_command.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "sheetbuilder/sprite_build.h"
#include "sheetbuilder/sprite_split.h"
#include "toolkit/bitmap16.h"
#include "toolkit/file.h"

namespace sheetbuilder::cli {
namespace {

using toolkit::cli::Streams;

std::string TwoDigits(std::size_t value) { return std::string(value < 10 ? "0" : "") + std::to_string(value); }

// Writes one file of the split and adds its "sheet build" option; the problem, empty if none.
class SplitWriter {
 public:
  SplitWriter(std::filesystem::path dir, std::string dir_text) : dir_(std::move(dir)), dir_text_(std::move(dir_text)) {}

  std::string Bitmap(const std::string& name, const SplitBitmap& bitmap, const std::string& option) {
    const toolkit::Status written =
        toolkit::WriteBitmap16(dir_ / name, bitmap.width, bitmap.height, bitmap.colors, bitmap.bitmap_rows);
    return Note(name, option, written);
  }
  std::string Palette(std::size_t slot, const toolkit::Colors16& colors) {
    const std::string name = "palette-" + TwoDigits(slot) + ".pal";
    return Note(name, "--palette " + std::to_string(slot) + "=", toolkit::WriteWholeFile(dir_ / name, EncodePaletteFile(colors)));
  }
  const std::vector<std::string>& written() const { return written_; }
  const std::string& build_options() const { return options_; }

 private:
  std::string Note(const std::string& name, const std::string& option, const toolkit::Status& written) {
    if (!written) return "cannot write " + toolkit::PathText(dir_ / name) + ": " + toolkit::ErrorText(written.error());
    const std::string path = dir_text_ + "/" + name;
    written_.push_back(path);
    options_ += " " + option + (option.back() == '=' ? "" : " ") + path;
    return {};
  }

  std::filesystem::path dir_;
  std::string dir_text_;
  std::vector<std::string> written_;
  std::string options_;
};

std::string WriteParts(const SplitSprite& split, bool spr, SplitWriter& writer) {
  std::string problem;
  if (split.attack) problem = writer.Bitmap("attack.bmp", *split.attack, "--attack");
  if (problem.empty()) problem = spr ? writer.Bitmap("wait.bmp", split.main_sheet, "--wait") : writer.Bitmap("sheet.bmp", split.main_sheet, "--sheet");
  if (problem.empty() && split.face) problem = writer.Bitmap("face.bmp", *split.face, "--face");
  for (std::size_t slot = 0; slot < split.palettes.size() && problem.empty(); ++slot) {
    if (split.palettes[slot]) problem = writer.Palette(slot, *split.palettes[slot]);
  }
  return problem;
}

// Files of an earlier split that this one did not write would mix into a build of the folder.
void WarnOfOldParts(const std::filesystem::path& folder, const std::string& dir_text, const std::vector<std::string>& written,
                    const std::string& input, Streams io) {
  std::vector<std::string> names{"attack.bmp", "wait.bmp", "sheet.bmp", "face.bmp"};
  for (std::size_t slot : kPaletteFileSlots) names.push_back("palette-" + TwoDigits(slot) + ".pal");
  for (const std::string& name : names) {
    const std::string path = dir_text + "/" + name;
    std::error_code ignored;
    if (std::find(written.begin(), written.end(), path) == written.end() && std::filesystem::exists(folder / name, ignored)) {
      io.err << "kessa sheet: warning: " << toolkit::cli::DisplayText(path) << " is left from before; "
             << toolkit::cli::DisplayText(input) << " holds no such part\n";
    }
  }
}

}  // namespace

int SplitSpriteFile(const std::string& input, bool spr, const std::string& dir, Streams io) {
  auto bytes = toolkit::ReadWholeFile(toolkit::cli::ArgumentPath(input));
  if (!bytes) {
    io.err << "kessa sheet: cannot read " << toolkit::cli::DisplayText(input) << ": " << toolkit::ErrorText(bytes.error()) << '\n';
    return toolkit::cli::kExitFailed;
  }
  auto split = spr ? SplitSprFile(*bytes) : SplitSp2File(*bytes);
  if (!split) {
    io.err << "kessa sheet: " << toolkit::cli::DisplayText(input) << ": " << split.error().detail << "; nothing written\n";
    return toolkit::cli::kExitFailed;
  }
  std::error_code made;
  const std::filesystem::path folder = toolkit::cli::ArgumentPath(dir);
  std::filesystem::create_directories(folder, made);
  if (made) {
    io.err << "kessa sheet: cannot create " << toolkit::cli::DisplayText(dir) << ": " << made.message() << '\n';
    return toolkit::cli::kExitFailed;
  }
  for (const std::string& warning : split->warnings) io.err << "kessa sheet: warning: " << toolkit::cli::DisplayText(input) << ": " << warning << '\n';
  SplitWriter writer(folder, dir);
  if (std::string problem = WriteParts(*split, spr, writer); !problem.empty()) {
    io.err << "kessa sheet: " << problem << '\n';
    return toolkit::cli::kExitFailed;
  }
  WarnOfOldParts(folder, dir, writer.written(), input, io);
  for (const std::string& path : writer.written()) toolkit::cli::Success(io) << "wrote " << path << '\n';
  toolkit::cli::Success(io) << "build it again with: kessa sheet build -o OUT." << (spr ? "spr" : "sp2")
                            << writer.build_options() << '\n';
  return toolkit::cli::kExitOk;
}

}  // namespace sheetbuilder::cli
