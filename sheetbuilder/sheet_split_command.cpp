#include "sheetbuilder/sheet_split_command.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "pictures/picture_output.h"
#include "sheetbuilder/sprite_build.h"
#include "sheetbuilder/sprite_split.h"
#include "toolkit/bitmap16.h"
#include "toolkit/file.h"

namespace sheetbuilder::cli {
namespace {


std::string TwoDigits(std::size_t value) { return std::string(value < 10 ? "0" : "") + std::to_string(value); }

// Writes one file of the split and adds its "sheet build" option; the problem, empty if none.
class SplitWriter {
 public:
  SplitWriter(std::filesystem::path dir, std::string dir_text, pictures::PictureFormat format)
      : dir_(std::move(dir)), dir_text_(std::move(dir_text)), format_(format) {}

  // A picture named by its part ("attack") and the format's extension.
  std::string Picture(const std::string& part, const SplitBitmap& bitmap, const std::string& option) {
    const std::string name = part + std::string(pictures::PictureExtension(format_));
    const std::vector<std::uint8_t> bytes =
        pictures::EncodePicture(format_, bitmap.width, bitmap.height, bitmap.colors, bitmap.bitmap_rows);
    return Note(name, option, toolkit::WriteWholeFile(dir_ / name, bytes));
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
  pictures::PictureFormat format_;
  std::vector<std::string> written_;
  std::string options_;
};

std::string WriteParts(const SplitSprite& split, bool spr, SplitWriter& writer) {
  std::string problem;
  if (split.attack) problem = writer.Picture("attack", *split.attack, "--attack");
  if (problem.empty()) problem = spr ? writer.Picture("wait", split.main_sheet, "--wait") : writer.Picture("sheet", split.main_sheet, "--sheet");
  if (problem.empty() && split.face) problem = writer.Picture("face", *split.face, "--face");
  for (std::size_t slot = 0; slot < split.palettes.size() && problem.empty(); ++slot) {
    if (split.palettes[slot]) problem = writer.Palette(slot, *split.palettes[slot]);
  }
  return problem;
}

// Files of an earlier split that this one did not write would mix into a build of the folder.
void WarnOfOldParts(const std::filesystem::path& folder, const std::string& dir_text, const std::vector<std::string>& written,
                    const std::string& input, const toolkit::cli::CommandContext& context) {
  std::vector<std::string> names;
  for (const char* part : {"attack", "wait", "sheet", "face"}) {
    for (const char* extension : {".bmp", ".png"}) names.push_back(std::string(part) + extension);
  }
  for (std::size_t slot : kPaletteFileSlots) names.push_back("palette-" + TwoDigits(slot) + ".pal");
  for (const std::string& name : names) {
    const std::string path = dir_text + "/" + name;
    std::error_code ignored;
    if (std::find(written.begin(), written.end(), path) == written.end() && std::filesystem::exists(folder / name, ignored)) {
      context.Warn(toolkit::cli::DisplayText(path) + " is left from before; " + toolkit::cli::DisplayText(input) +
                   " holds no such part");
    }
  }
}

}  // namespace

int SplitSpriteFile(const toolkit::cli::CommandContext& context, const std::string& input, bool spr,
                    const std::string& dir, pictures::PictureFormat format) {
  auto bytes = toolkit::ReadWholeFile(toolkit::cli::ArgumentPath(input));
  if (!bytes) {
    return context.Fail("cannot read " + toolkit::cli::DisplayText(input), bytes.error());
  }
  auto split = spr ? SplitSprFile(*bytes) : SplitSp2File(*bytes);
  if (!split) {
    // An SP2-sized file under an SPR name is the common case of a name that does not say.
    const bool sp2_sized = spr && bytes->size() == Sp2Layout::kFileBytes;
    return context.Fail(toolkit::cli::DisplayText(input) + ": " + split.error().detail +
                        (sp2_sized ? " (it has the size of an SP2 file: split it with --kind sp2)" : "") + "; nothing written");
  }
  std::error_code made;
  const std::filesystem::path folder = toolkit::cli::ArgumentPath(dir);
  std::filesystem::create_directories(folder, made);
  if (made) {
    return context.Fail("cannot create " + toolkit::cli::DisplayText(dir) + ": " + made.message());
  }
  for (const std::string& warning : split->warnings) context.Warn(toolkit::cli::DisplayText(input) + ": " + warning);
  SplitWriter writer(folder, dir, format);
  if (std::string problem = WriteParts(*split, spr, writer); !problem.empty()) {
    return context.Fail(problem);
  }
  WarnOfOldParts(folder, dir, writer.written(), input, context);
  for (const std::string& path : writer.written()) context.Success() << "wrote " << path << '\n';
  context.Success() << "build it again with: kessa sheet build -o OUT." << (spr ? "spr" : "sp2")
                            << writer.build_options() << '\n';
  return toolkit::cli::kExitOk;
}

}  // namespace sheetbuilder::cli
