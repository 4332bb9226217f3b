/*
 * Reads a build manifest, a TOML text, into a Manifest and stops at the first mistake, which comes
 * back as an error with the file and the line. ReadManifest loads the file under a size limit and
 * hands the text to ParseManifest, which parses it and passes the root table down through ReadRoot
 * to [base], [output] and the steps. Each reader fills its out parameter and returns a Checked,
 * where an empty value means success. A TableReader remembers the keys it was asked for, so
 * Unknown() gives a true answer only after the last key of a table has been read. Paths are
 * resolved against manifest.folder, which therefore has to be set before the tables are read.
 */
#include "modbuild/manifest.h"

#include <algorithm>
#include <cctype>
#include <set>

#include <toml++/toml.h>

#include "corvane/entd_store.h"
#include "corvane/tables/label_tables.h"
#include "toolkit/command_line.h"
#include "toolkit/file.h"

namespace modbuild {
namespace {

namespace fs = std::filesystem;
using toolkit::ErrorCode;
using toolkit::Result;

// Tested in ReadManifest before the text buffer is allocated. The error there spells the limit out
// as "1 MiB", so the two change together.
constexpr std::size_t kMaxManifestBytes = 1u << 20;
constexpr std::size_t kMaxSteps = 4096;

// A mistake found while reading, with the line it is on.
struct Mistake {
  std::uint32_t line;
  std::string reason;
};

std::uint32_t LineOf(const toml::node& node) { return node.source().begin.line; }

// Reads the keys of one table, so that a key nobody asked for is named as a mistake.
class TableReader {
 public:
  // Keeps a reference to the table, which has to outlive the reader. `where` is the phrase
  // messages use for this table, such as "[base]" or "step 3 (sprite)".
  TableReader(const toml::table& table, std::string where) : table_(table), where_(std::move(where)) {}

  // Marks the key as asked even when it is absent. Every key a table may hold has to pass through
  // here, or Unknown() will refuse it once someone uses it.
  const toml::node* Find(std::string_view key) {
    asked_.insert(std::string(key));
    return table_.get(key);
  }
  // Does not mark the key as asked, so testing for a key does not make it a known one.
  bool Has(std::string_view key) const { return table_.contains(key); }
  std::uint32_t Line() const { return LineOf(table_); }
  const std::string& Where() const { return where_; }

  // The first key that no reader asked for.
  std::optional<Mistake> Unknown() const {
    // toml++ keeps a table sorted by key, so of several unknown keys the alphabetically first is
    // named, not the one highest in the file.
    for (const auto& [key, node] : table_) {
      if (asked_.count(std::string(key.str())) == 0) {
        return Mistake{key.source().begin.line != 0 ? key.source().begin.line : LineOf(node),
                       "unknown key '" + std::string(key.str()) + "' in " + where_};
      }
    }
    return std::nullopt;
  }

 private:
  const toml::table& table_;
  std::string where_;
  std::set<std::string> asked_;
};

using Checked = std::optional<Mistake>;

// For a key that is present with the wrong type or value, so the mistake sits on the value's own
// line.
Mistake NeedsKind(const toml::node& node, const TableReader& table, std::string_view key, std::string_view kind) {
  return {LineOf(node), "'" + std::string(key) + "' in " + table.Where() + " must be " + std::string(kind)};
}

// For a key that is absent: the only line there is to give is that of the table that should hold
// it.
Mistake Missing(const TableReader& table, std::string_view key) {
  return {table.Line(), table.Where() + " needs '" + std::string(key) + "'"};
}

// An absent key is no mistake here: `out` stays as it was and the caller decides whether the key
// is required. An empty string is refused, so callers that get a text can count on at least one
// character.
Checked ReadString(TableReader& table, std::string_view key, std::optional<std::string>& out) {
  const toml::node* node = table.Find(key);
  if (node == nullptr) return std::nullopt;
  const auto* text = node->as_string();
  if (text == nullptr || text->get().empty()) return NeedsKind(*node, table, key, "a non-empty string");
  out = text->get();
  return std::nullopt;
}

// An absent key leaves `out` alone, so the default set in the step's struct stands.
Checked ReadBool(TableReader& table, std::string_view key, bool& out) {
  const toml::node* node = table.Find(key);
  if (node == nullptr) return std::nullopt;
  const auto* flag = node->as_boolean();
  if (flag == nullptr) return NeedsKind(*node, table, key, "true or false");
  out = flag->get();
  return std::nullopt;
}

// `max` is inclusive. On a mistake `out` is left untouched; `table` and `key` serve only the
// wording of the error.
Checked ReadNumber(const toml::node& node, TableReader& table, std::string_view key, std::uint64_t max,
                   std::uint64_t& out) {
  const auto* number = node.as_integer();
  // TOML integers are signed, so negatives are ruled out before the cast; otherwise -1 would turn
  // into the largest 64-bit value.
  if (number == nullptr || number->get() < 0 || static_cast<std::uint64_t>(number->get()) > max) {
    return NeedsKind(node, table, key, "a whole number from 0 to " + std::to_string(max));
  }
  out = static_cast<std::uint64_t>(number->get());
  return std::nullopt;
}

Checked ReadRequiredNumber(TableReader& table, std::string_view key, std::uint64_t max, std::uint64_t& out) {
  const toml::node* node = table.Find(key);
  if (node == nullptr) return Missing(table, key);
  return ReadNumber(*node, table, key, max, out);
}

// A path of the manifest: relative paths are taken from the manifest's folder.
fs::path InFolder(const fs::path& folder, const std::string& utf8) {
  // TOML strings are UTF-8. Going through u8string makes the path decode them as such, where a
  // plain char string would be taken in the platform's native encoding.
  const fs::path given = fs::path(std::u8string(utf8.begin(), utf8.end()));
  // Normalising works on the text alone and touches no disk: folder "mods" and "../art/a.bmp" give
  // "art/a.bmp". ReadOutput relies on this form when it compares paths.
  return (given.is_absolute() ? given : folder / given).lexically_normal();
}

// Optional form: `out` stays empty without the key. The path may lead anywhere, and whether the
// file exists is not looked at here.
Checked ReadPath(TableReader& table, std::string_view key, const fs::path& folder, std::optional<fs::path>& out) {
  std::optional<std::string> text;
  if (Checked mistake = ReadString(table, key, text)) return mistake;
  if (text) out = InFolder(folder, *text);
  return std::nullopt;
}

Checked ReadRequiredPath(TableReader& table, std::string_view key, const fs::path& folder, fs::path& out) {
  std::optional<fs::path> path;
  if (Checked mistake = ReadPath(table, key, folder, path)) return mistake;
  if (!path) return Missing(table, key);
  out = *path;
  return std::nullopt;
}

// An output: relative, and inside the manifest's folder once "." and ".." are resolved.
Checked ReadOutputPath(TableReader& table, std::string_view key, const fs::path& folder,
                       std::optional<fs::path>& out) {
  std::optional<std::string> text;
  if (Checked mistake = ReadString(table, key, text)) return mistake;
  if (!text) return std::nullopt;
  // Normalised before it is tested, so that "out/../../x.bin" shows itself as "../x.bin" and is
  // refused, while "out/../x.bin" becomes "x.bin" and passes.
  const fs::path given = fs::path(std::u8string(text->begin(), text->end())).lexically_normal();
  // The root tests are needed beside is_absolute(): on Windows "C:x" and "\x" are not absolute,
  // yet joining them to the folder would leave it. The test for an empty path has to precede the
  // dereference of begin(). A name ending in a slash, such as "out/", has an empty filename and
  // names no file.
  const bool escapes = given.is_absolute() || given.has_root_name() || given.has_root_directory() || given.empty() ||
                       *given.begin() == ".." || given.filename().empty();
  if (escapes) {
    return Mistake{LineOf(*table.Find(key)), "'" + std::string(key) + "' in " + table.Where() +
                                                 " must be a file inside the manifest's folder"};
  }
  out = (folder / given).lexically_normal();
  return std::nullopt;
}

// Gives -1 for anything that is not a hex digit, since 0 is a valid result.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Hex digits in pairs, spaces allowed between bytes: "0A 0b", "0a0b".
std::optional<std::vector<std::uint8_t>> ParseHex(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  // The first digit of a pair still waiting for its second, or -1 between bytes. For "0A 1B": '0'
  // waits, 'A' completes 0x0A, the space is skipped, '1' waits and 'B' completes 0x1B.
  int high = -1;
  for (char c : text) {
    // A space is skipped only between bytes. In "0 A" it arrives while a digit waits, goes on to
    // HexDigit and makes the whole text invalid.
    if (c == ' ' && high < 0) continue;
    const int digit = HexDigit(c);
    if (digit < 0) return std::nullopt;
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<std::uint8_t>(high << 4 | digit));
      high = -1;
    }
  }
  // A digit left without its partner, as in "0A1", refuses the text instead of being dropped.
  if (high >= 0) return std::nullopt;
  return bytes;
}

// The key is required, and at least one byte with it: a string of spaces gets past ReadString and
// ParseHex but yields no bytes, so emptiness is tested again here.
Checked ReadHex(TableReader& table, std::string_view key, std::vector<std::uint8_t>& out) {
  std::optional<std::string> text;
  if (Checked mistake = ReadString(table, key, text)) return mistake;
  if (!text) return Missing(table, key);
  std::optional<std::vector<std::uint8_t>> bytes = ParseHex(*text);
  if (!bytes || bytes->empty()) return NeedsKind(*table.Find(key), table, key, "hex bytes such as \"0A 1B\"");
  out = std::move(*bytes);
  return std::nullopt;
}

// "at": a sector number, or one of the names the step allows.
Checked ReadPlacement(TableReader& table, bool allows_end, Placement& out) {
  const toml::node* node = table.Find("at");
  // Without 'at' the placement keeps the default its step was built with.
  if (node == nullptr) return std::nullopt;
  const std::string_view names = allows_end ? "a sector number, \"free\" or \"end\"" : "a sector number or \"free\"";
  if (node->is_integer()) {
    std::uint64_t lba = 0;
    // ReadNumber's own message is thrown away, because it would offer only numbers and hide that
    // names are allowed too.
    if (ReadNumber(*node, table, "at", UINT32_MAX, lba)) return NeedsKind(*node, table, "at", names);
    out = {Placement::Kind::kLba, static_cast<std::uint32_t>(lba)};
    return std::nullopt;
  }
  const auto* text = node->as_string();
  if (text != nullptr && text->get() == "free") {
    out.kind = Placement::Kind::kFree;
  } else if (text != nullptr && allows_end && text->get() == "end") {
    // For a step that does not allow "end", the word falls through to the mistake below, whose
    // text then leaves it out as well.
    out.kind = Placement::Kind::kEnd;
  } else {
    return NeedsKind(*node, table, "at", names);
  }
  return std::nullopt;
}

Checked ReadIsoPath(TableReader& table, std::string_view key, std::string& out) {
  std::optional<std::string> text;
  if (Checked mistake = ReadString(table, key, text)) return mistake;
  if (!text) return Missing(table, key);
  // front() needs a character to look at, which ReadString has ensured by refusing empty strings.
  if (text->front() != '/') return NeedsKind(*table.Find(key), table, key, "a path of the disc's tree from \"/\"");
  out = *text;
  return std::nullopt;
}

// Why the sheet's inputs do not go together, in the manifest's terms.
std::string SheetConflictText(const sheetbuilder::SheetInputsCheck& check) {
  using sheetbuilder::SheetConflict;
  const std::string slot = std::to_string(check.slot);
  // Has no default, so a compiler that checks switches over enums can point out a conflict added
  // later without a text. ReadSheet calls this only when the conflict is not kNone.
  switch (check.conflict) {
    case SheetConflict::kNone: break;
    case SheetConflict::kSlotTwice: return "palette slot " + slot + " is given twice";
    case SheetConflict::kAttackInSp2: return "an SP2 file holds no attack picture: 'attack' is for kind = \"spr\"";
    case SheetConflict::kAttackSlotWithoutPicture:
      return "palette slot 0 gives the colours of the attack picture and indexes a true-colour sheet: give 'attack', "
             "'wait' or 'sheet'";
    case SheetConflict::kFaceSlotWithoutFace: return "palette slot 8 gives the colours of the face picture: give 'face'";
    case SheetConflict::kPaletteSlotInSp2:
      return "an SP2 file holds no palettes: slot " + slot +
             " is for kind = \"spr\" (SP2 takes only 0 and 8, to index true-colour pictures)";
  }
  return {};
}

// palettes = { SLOT = "FILE" }, SLOT 0 to 15.
Checked ReadSheetPalettes(TableReader& sheet, const fs::path& folder, sheetbuilder::SheetInputs& out) {
  const toml::node* palettes = sheet.Find("palettes");
  if (palettes == nullptr) return std::nullopt;
  const auto* slots = palettes->as_table();
  if (slots == nullptr) return NeedsKind(*palettes, sheet, "palettes", "a table of SLOT = \"FILE\"");
  for (const auto& [slot, file] : *slots) {
    const std::string name(slot.str());
    // At most two characters, digits only, so std::stoul below can neither throw nor overflow.
    const bool numeric = !name.empty() && name.size() <= 2 &&
                         std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
    // Anything not numeric is mapped to kPaletteSlots, the first number out of range, so one test
    // below refuses both "x" and "16".
    const std::size_t number = numeric ? std::stoul(name) : sheetbuilder::kPaletteSlots;
    const auto* path = file.as_string();
    if (number >= sheetbuilder::kPaletteSlots || path == nullptr || path->get().empty()) {
      return Mistake{LineOf(file), "'palettes' in " + sheet.Where() + " maps palette slots 0 to 15 to files"};
    }
    // "7" and "07" are different keys to TOML but the same slot here, so a slot can be listed
    // twice; nothing in this loop looks for that, and CheckSheetInputs has a conflict for it.
    out.palettes.push_back({number, InFolder(folder, path->get())});
  }
  return std::nullopt;
}

// The pictures and palettes of a sprite, named as `kessa sheet build` names them.
Checked ReadSheet(const toml::node& node, const std::string& where, const fs::path& folder,
                  sheetbuilder::SheetInputs& out) {
  const auto* table = node.as_table();
  if (table == nullptr) return Mistake{LineOf(node), "'sheet' in " + where + " must be a table"};
  TableReader sheet(*table, "the sheet of " + where);
  std::optional<std::string> kind;
  if (Checked mistake = ReadString(sheet, "kind", kind)) return mistake;
  if (kind && *kind != "spr" && *kind != "sp2") {
    return NeedsKind(*sheet.Find("kind"), sheet, "kind", "\"spr\" or \"sp2\"");
  }
  // An absent 'kind' compares unequal to "sp2" and so means "spr".
  out.kind = kind == "sp2" ? sheetbuilder::SheetKind::kSp2 : sheetbuilder::SheetKind::kSpr;
  if (Checked mistake = ReadPath(sheet, "attack", folder, out.attack)) return mistake;
  std::optional<fs::path> wait, sp2_sheet;
  if (Checked mistake = ReadPath(sheet, "wait", folder, wait)) return mistake;
  if (Checked mistake = ReadPath(sheet, "sheet", folder, sp2_sheet)) return mistake;
  // Both keys fill the one main_sheet field, so accepting both would silently lose a picture.
  if (wait && sp2_sheet) return Mistake{sheet.Line(), sheet.Where() + " takes 'wait' or 'sheet', not both"};
  out.main_sheet = wait ? wait : sp2_sheet;
  // Records which of the keys supplied the picture. With neither given it points at kWaitBitmap
  // while main_sheet stays empty, so main_sheet has to be looked at first.
  out.main_sheet_use = sp2_sheet ? &sheetbuilder::kSp2Bitmap : &sheetbuilder::kWaitBitmap;
  if (Checked mistake = ReadPath(sheet, "face", folder, out.face)) return mistake;
  if (Checked mistake = ReadSheetPalettes(sheet, folder, out)) return mistake;
  // Comes before the tests on the combination, so a misspelt 'atack' is reported as an unknown key
  // and not as a sheet without pictures.
  if (Checked mistake = sheet.Unknown()) return mistake;
  if (!out.attack && !out.main_sheet && !out.face && out.palettes.empty()) {
    return Mistake{sheet.Line(), sheet.Where() + " names no picture or palette"};
  }
  // Judges the inputs as a whole and therefore needs every field of `out` filled in.
  const sheetbuilder::SheetInputsCheck check = sheetbuilder::CheckSheetInputs(out);
  if (check.conflict != sheetbuilder::SheetConflict::kNone) {
    return Mistake{sheet.Line(), sheet.Where() + ": " + SheetConflictText(check)};
  }
  return std::nullopt;
}

// The value of the 'sprite' key is itself the position; 'file' or 'sheet' says what goes there.
Checked ReadSpriteStep(TableReader& table, const fs::path& folder, SpriteStep& step) {
  std::uint64_t position = 0;
  if (Checked mistake = ReadRequiredNumber(table, "sprite", UINT32_MAX, position)) return mistake;
  // The limit of UINT32_MAX in the read above is what makes this narrowing lossless.
  step.position = static_cast<std::uint32_t>(position);
  if (Checked mistake = ReadPath(table, "file", folder, step.file)) return mistake;
  if (const toml::node* sheet = table.Find("sheet")) {
    step.sheet.emplace();
    if (Checked mistake = ReadSheet(*sheet, table.Where(), folder, *step.sheet)) return mistake;
  }
  // Equal means both given or neither given; exactly one source is wanted.
  if (step.file.has_value() == step.sheet.has_value()) {
    return Mistake{table.Line(), table.Where() + " needs either 'file' or 'sheet'"};
  }
  // `false`: a sprite cannot be placed at "end", unlike a file put by iso_put.
  if (Checked mistake = ReadPlacement(table, false, step.at)) return mistake;
  if (Checked mistake = ReadBool(table, "overwrite", step.overwrite)) return mistake;
  return ReadBool(table, "clear_old", step.clear_old);
}

Checked ReadIsoPutStep(TableReader& table, const fs::path& folder, IsoPutStep& step) {
  if (Checked mistake = ReadIsoPath(table, "iso_put", step.iso_path)) return mistake;
  if (Checked mistake = ReadRequiredPath(table, "file", folder, step.file)) return mistake;
  if (Checked mistake = ReadPlacement(table, true, step.at)) return mistake;
  if (Checked mistake = ReadBool(table, "overwrite", step.overwrite)) return mistake;
  return ReadBool(table, "clear_old", step.clear_old);
}

// The sector is the value of 'place' itself, so there is no 'at'. 'clear_old' is not read either,
// which makes it an unknown key in this kind of step.
Checked ReadPlaceStep(TableReader& table, const fs::path& folder, PlaceStep& step) {
  std::uint64_t lba = 0;
  if (Checked mistake = ReadRequiredNumber(table, "place", UINT32_MAX, lba)) return mistake;
  step.lba = static_cast<std::uint32_t>(lba);
  if (Checked mistake = ReadBool(table, "overwrite", step.overwrite)) return mistake;
  return ReadRequiredPath(table, "file", folder, step.file);
}

Checked ReadBytesStep(TableReader& table, BytesStep& step) {
  if (Checked mistake = ReadIsoPath(table, "set_bytes", step.iso_path)) return mistake;
  if (Checked mistake = ReadRequiredNumber(table, "offset", UINT32_MAX, step.offset)) return mistake;
  if (Checked mistake = ReadHex(table, "bytes", step.bytes)) return mistake;
  if (Checked mistake = ReadHex(table, "expect", step.expect)) return mistake;
  // The bytes are paired one to one: 'bytes' of "0A 1B" with 'expect' of "00" is refused. ReadHex
  // has already refused an empty value for either.
  if (step.bytes.size() != step.expect.size()) {
    return Mistake{table.Line(), table.Where() + ": 'bytes' and 'expect' must hold as many bytes"};
  }
  return std::nullopt;
}

// The key that gives a step its kind, and how the rest of the step is read.
struct StepKind {
  // Marks the kind and also holds the step's main value, so `read` has to ask for it, or Unknown()
  // would refuse it.
  std::string_view key;
  // Has to put its own alternative into the action before filling it in; StepKindName later tells
  // the kind from that alternative.
  Checked (*read)(TableReader&, const fs::path&, StepAction&);
};

// The order has to match the alternatives of StepAction, because StepKindName uses the variant's
// index as an index into this array. A new kind goes to the same position in both. The lambdas
// capture nothing, which lets them convert to plain function pointers.
constexpr StepKind kStepKinds[] = {
    {"units",
     [](TableReader& t, const fs::path& folder, StepAction& action) -> Checked {
       UnitsStep& step = action.emplace<UnitsStep>();
       return ReadRequiredPath(t, "units", folder, step.csv);
     }},
    {"sprite",
     [](TableReader& t, const fs::path& folder, StepAction& action) -> Checked {
       return ReadSpriteStep(t, folder, action.emplace<SpriteStep>());
     }},
    {"iso_put",
     [](TableReader& t, const fs::path& folder, StepAction& action) -> Checked {
       return ReadIsoPutStep(t, folder, action.emplace<IsoPutStep>());
     }},
    {"place",
     [](TableReader& t, const fs::path& folder, StepAction& action) -> Checked {
       return ReadPlaceStep(t, folder, action.emplace<PlaceStep>());
     }},
    {"set_bytes",
     [](TableReader& t, const fs::path&, StepAction& action) -> Checked {
       return ReadBytesStep(t, action.emplace<BytesStep>());
     }},
    {"unit_images",
     [](TableReader& t, const fs::path& folder, StepAction& action) -> Checked {
       UnitImagesStep& step = action.emplace<UnitImagesStep>();
       if (Checked mistake = ReadIsoPath(t, "unit_images", step.iso_path)) return mistake;
       if (const toml::node* palette = t.Find("palette")) {
         std::uint64_t number = 0;
         // ReadNumber accepts 0, so it is refused separately. The mistake is reworded to list the
         // choices.
         if (ReadNumber(*palette, t, "palette", unitimage::kMaxPaletteChoices, number) || number == 0) {
           return NeedsKind(*palette, t, "palette", "1, 2 or 3");
         }
         // The manifest counts from 1 and the enum from 0: palette = 2 is stored as the value 1.
         step.palette = static_cast<unitimage::PaletteChoice>(number - 1);
       }
       return ReadRequiredPath(t, "folder", folder, step.folder);
     }},
};

// Built from kStepKinds, so the message about a missing kind keeps up with the table.
std::string KindList() {
  std::string list;
  for (const StepKind& kind : kStepKinds) list += (list.empty() ? "" : ", ") + std::string(kind.key);
  return list;
}

Checked ReadStep(const toml::node& node, std::size_t number, const fs::path& folder, Step& step) {
  const std::string where = "step " + std::to_string(number);
  const auto* table = node.as_table();
  if (table == nullptr) return Mistake{LineOf(node), where + " must be a table ([[step]])"};
  // Serves only to find the kind. The keys are read through `named` below, whose phrase includes
  // the kind, giving "step 3 (sprite)" in messages.
  TableReader reader(*table, where);
  step.number = number;
  step.line = reader.Line();
  const StepKind* kind = nullptr;
  // Goes through all kinds instead of stopping at the first match, so that a table with both
  // 'units' and 'place' is refused and not read as one of them.
  for (const StepKind& candidate : kStepKinds) {
    if (!reader.Has(candidate.key)) continue;
    if (kind != nullptr) {
      return Mistake{reader.Line(), where + " has both '" + std::string(kind->key) + "' and '" +
                                        std::string(candidate.key) + "': one kind a step"};
    }
    kind = &candidate;
  }
  if (kind == nullptr) return Mistake{reader.Line(), where + " names no kind (one of " + KindList() + ")"};
  TableReader named(*table, where + " (" + std::string(kind->key) + ")");
  if (Checked mistake = kind->read(named, folder, step.action)) return mistake;
  // A key that belongs to another kind of step is caught here, since this kind's reader never
  // asked for it.
  return named.Unknown();
}

Checked ReadSha1(TableReader& base, Sha1& out) {
  std::optional<std::string> text;
  if (Checked mistake = ReadString(base, "sha1", text)) return mistake;
  if (!text) return Missing(base, "sha1");
  std::optional<std::vector<std::uint8_t>> bytes = ParseHex(*text);
  // ParseHex lets spaces through, so the length of the text is tested too: only digits written
  // without gaps have exactly two characters a byte. The size test also guarantees that the copy
  // below fills `out` exactly.
  if (!bytes || bytes->size() != out.size() || text->size() != 2 * out.size()) {
    return NeedsKind(*base.Find("sha1"), base, "sha1", "40 hex digits");
  }
  std::copy(bytes->begin(), bytes->end(), out.begin());
  return std::nullopt;
}

// Returns null exactly when it has set `mistake`, so callers test the pointer and then return the
// mistake. as_table() gives null for a node of another type, which covers the second case.
const toml::table* SubTable(const toml::table& root, std::string_view key, std::optional<Mistake>& mistake) {
  const toml::node* node = root.get(key);
  if (node == nullptr) {
    mistake = Mistake{1, "the manifest needs a [" + std::string(key) + "] table"};
    return nullptr;
  }
  if (!node->is_table()) mistake = Mistake{LineOf(*node), "'" + std::string(key) + "' must be a table"};
  return node->as_table();
}

Checked ReadBase(const toml::table& root, Manifest& manifest) {
  Checked mistake;
  const toml::table* table = SubTable(root, "base", mistake);
  if (table == nullptr) return mistake;
  TableReader base(*table, "[base]");
  if (Checked m = ReadRequiredPath(base, "image", manifest.folder, manifest.base_image)) return m;
  if (Checked m = ReadSha1(base, manifest.base_sha1)) return m;
  return base.Unknown();
}

// report_event_maps = { 300 = 0x47 }: the map the report draws an event on.
Checked ReadEventMaps(TableReader& output, std::map<std::uint32_t, std::uint32_t>& out) {
  constexpr std::string_view kKey = "report_event_maps";
  const toml::node* node = output.Find(kKey);
  if (node == nullptr) return std::nullopt;
  const auto* table = node->as_table();
  if (table == nullptr) return NeedsKind(*node, output, kKey, "a table of event = map");
  for (const auto& [key, value] : *table) {
    unsigned long long event = 0;
    // TOML keys are text, even when they look like numbers, so the event number is parsed here,
    // while the map number arrives as an integer.
    if (!toolkit::cli::ParseUnsigned(key.str(), corvane::kEventCount - 1, event)) {
      return Mistake{LineOf(value), "'" + std::string(key.str()) + "' in " + std::string(kKey) +
                                        " must be an event number from 0 to " + std::to_string(corvane::kEventCount - 1)};
    }
    std::uint64_t map = 0;
    // Made only to give ReadNumber a name for its message. Its Unknown() is not called, as the
    // keys here are event numbers and not a fixed set.
    TableReader maps(*table, std::string(kKey));
    if (Checked m = ReadNumber(value, maps, key.str(), corvane::kMapRows - 1, map)) return m;
    // For 300 = 0x47 this stores 71 under 300; TOML has already turned the hex form into a number.
    out[static_cast<std::uint32_t>(event)] = static_cast<std::uint32_t>(map);
  }
  return std::nullopt;
}

Checked ReadOutput(const toml::table& root, Manifest& manifest) {
  Checked mistake;
  const toml::table* table = SubTable(root, "output", mistake);
  if (table == nullptr) return mistake;
  TableReader output(*table, "[output]");
  std::optional<fs::path> image;
  if (Checked m = ReadOutputPath(output, "image", manifest.folder, image)) return m;
  // The image is the one output a manifest has to name; the patch and the report stay empty when
  // left out.
  if (!image) return Missing(output, "image");
  manifest.output_image = *image;
  if (Checked m = ReadOutputPath(output, "patch", manifest.folder, manifest.output_patch)) return m;
  if (Checked m = ReadOutputPath(output, "report", manifest.folder, manifest.report)) return m;
  // Read with ReadPath, not ReadOutputPath, so it may lie outside the manifest's folder.
  if (Checked m = ReadPath(output, "report_maps", manifest.folder, manifest.report_maps)) return m;
  if (Checked m = ReadEventMaps(output, manifest.report_event_maps)) return m;
  std::optional<std::string> description;
  if (Checked m = ReadString(output, "description", description)) return m;
  manifest.description = description.value_or("");
  if (Checked m = output.Unknown()) return m;
  // One file must not be two outputs, nor the base.
  std::vector<fs::path> outputs{manifest.output_image, manifest.base_image};
  if (manifest.output_patch) outputs.push_back(*manifest.output_patch);
  if (manifest.report) outputs.push_back(*manifest.report);
  // Sorting brings equal paths next to each other for adjacent_find. All of them were normalised
  // against the same folder, so "./a.bin" and "a.bin" compare equal. The base image is already
  // known because ReadRoot reads [base] first.
  std::sort(outputs.begin(), outputs.end());
  if (std::adjacent_find(outputs.begin(), outputs.end()) != outputs.end()) {
    return Mistake{output.Line(), "[output] names one file twice, or the base image"};
  }
  return std::nullopt;
}

Checked ReadSteps(const toml::table& root, Manifest& manifest) {
  const toml::node* node = root.get("step");
  if (node == nullptr) return Mistake{1, "the manifest has no [[step]]"};
  const auto* steps = node->as_array();
  // A single [step] table is not an array and ends up here; the header needs double brackets even
  // for one step.
  if (steps == nullptr) return Mistake{LineOf(*node), "'step' must be an array of tables ([[step]])"};
  if (steps->size() > kMaxSteps) return Mistake{LineOf(*node), "more than " + std::to_string(kMaxSteps) + " steps"};
  for (std::size_t i = 0; i < steps->size(); ++i) {
    Step step;
    // Steps are numbered from 1 in messages, in the order they stand in the file, which
    // manifest.steps keeps.
    if (Checked mistake = ReadStep(*steps->get(i), i + 1, manifest.folder, step)) return mistake;
    manifest.steps.push_back(std::move(step));
  }
  return std::nullopt;
}

Checked ReadRoot(const toml::table& root, Manifest& manifest) {
  // The sections are looked up without a TableReader, so the keys allowed at the top are listed
  // here. A new section has to be added to this test or it is refused.
  for (const auto& [key, node] : root) {
    if (key != "base" && key != "output" && key != "step") {
      return Mistake{key.source().begin.line, "unknown key '" + std::string(key.str()) + "'"};
    }
  }
  // [base] has to come before [output], whose check for files named twice uses
  // manifest.base_image.
  if (Checked mistake = ReadBase(root, manifest)) return mistake;
  if (Checked mistake = ReadOutput(root, manifest)) return mistake;
  return ReadSteps(root, manifest);
}

// Gives messages of the form "build.toml:12: unknown key 'fiel' in step 3 (sprite)".
toolkit::Error MistakeError(const fs::path& file, const Mistake& mistake) {
  return toolkit::MakeError(ErrorCode::BadFormat,
                            toolkit::PathText(file) + ":" + std::to_string(mistake.line) + ": " + mistake.reason);
}

}  // namespace

// Relies on kStepKinds being in the order of the variant's alternatives. A default-constructed
// action has index 0 and is named "units".
std::string_view StepKindName(const StepAction& action) { return kStepKinds[action.index()].key; }

Result<Manifest> ParseManifest(std::string_view text, const fs::path& file) {
  Manifest manifest;
  manifest.file = file;
  // A bare file name has no parent path, and "." keeps relative paths pointing at the current
  // folder. Must be set before ReadRoot, which resolves paths against it.
  manifest.folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  // Owns the nodes that the TableReaders refer to, so it has to stay alive until ReadRoot has
  // returned. A syntax error comes back as a false result with its position, not as an exception.
  toml::parse_result parsed = toml::parse(text, toolkit::PathText(file));
  if (!parsed) {
    const toml::parse_error& error = parsed.error();
    return MistakeError(file, {error.source().begin.line, "not TOML: " + std::string(error.description())});
  }
  // On a mistake the partly filled manifest is dropped, so a caller gets either a complete one or
  // an error.
  if (Checked mistake = ReadRoot(parsed.table(), manifest)) return MistakeError(file, *mistake);
  return manifest;
}

Result<Manifest> ReadManifest(const fs::path& file) {
  Result<std::unique_ptr<toolkit::File>> opened = toolkit::OpenFile(file, toolkit::FileAccess::ReadShared);
  if (!opened) return opened.error();
  Result<std::uint64_t> size = (*opened)->Size();
  if (!size) return size.error();
  // Tested before the buffer is allocated; a file of exactly the limit still passes.
  if (*size > kMaxManifestBytes) {
    return toolkit::MakeError(ErrorCode::OutOfRange, toolkit::PathText(file) + ": a manifest of more than 1 MiB");
  }
  std::string text(static_cast<std::size_t>(*size), '\0');
  Result<std::size_t> read =
      (*opened)->ReadAt(0, std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size()));
  if (!read) return read.error();
  // The read may return fewer bytes than the size asked for earlier. Without the cut the rest of
  // the buffer would reach the parser as NUL characters.
  text.resize(*read);
  return ParseManifest(text, file);
}

}  // namespace modbuild
