#include "corvane/entd_cli_common.h"

#include <array>
#include <charconv>
#include <memory>

#include "corvane/entity_files.h"
#include "corvane/record_fields.h"
#include "toolkit/cli_output.h"
#include "disc/image/sector_range.h"
#include "disc/journal/image_edit.h"
#include "disc/opener/image_opener.h"
#include "game/game_identity.h"
#include "toolkit/file.h"

namespace corvane::cli {

using toolkit::cli::CommandContext;

namespace {

constexpr std::array<toolkit::cli::KnownOption, 9> kEntdOptions{{
    {"--no-size-check", ""},
    {"--dry-run", ""},
    {"--keep-tails", ""},
    {"--json", ""},
    {"--labels", ""},
    {"-o", "FILE"},
    {"--export", "DIR"},
    {"--as-is", ""},
    disc::kNoUndoOption,
}};

}  // namespace

std::optional<EntdOptions> ParseEntdOptions(const CommandContext& context, const toolkit::cli::Arguments& args) {
  auto parsed = context.Parse(args, kEntdOptions);
  if (!parsed) return std::nullopt;
  EntdOptions options;
  options.positional = std::move(parsed->positional);
  options.size_check = !parsed->Has("--no-size-check");
  options.dry_run = parsed->Has("--dry-run");
  options.keep_tails = parsed->Has("--keep-tails");
  options.save_undo = !parsed->Has("--no-undo");
  options.json = parsed->Has("--json");
  options.labels = parsed->Has("--labels");
  options.as_is = parsed->Has("--as-is");
  if (auto output = parsed->Value("-o")) options.output = toolkit::cli::ArgumentPath(*output);
  if (auto dir = parsed->Value("--export")) options.export_dir = toolkit::cli::ArgumentPath(*dir);
  return options;
}

std::optional<LoadedImage> OpenAndLoad(const CommandContext& context, const std::string& path_text, bool size_check,
                                       bool writable) {
  const std::filesystem::path path = toolkit::cli::ArgumentPath(path_text);
  const disc::ImageTrust trust = size_check ? disc::ImageTrust::kCheckContent : disc::ImageTrust::kUserVouches;
  if (writable) {
    disc::EditOptions recovery;
    recovery.trust = trust;
    if (toolkit::Status recovered = disc::ImageEdit::Recover(path, recovery, context.err()); !recovered) {
      context.Fail(toolkit::ErrorText(recovered.error()));
      return std::nullopt;
    }
  }
  // Reading commands leave the image free for writers and work on read-only files.
  auto image = writable ? disc::OpenImageArgument(path, disc::ImageAccess::kWrite, disc::ImageNeed::kRawSectors,
                                                  context.opener(), trust)
                        : disc::OpenImageArgument(path, disc::ImageAccess::kRead, disc::ImageNeed::kUserData, {}, trust);
  if (!image) {
    const bool size_refused = image.error().code == toolkit::ErrorCode::BadFormat;
    context.Fail(toolkit::ErrorText(image.error()) + (size_refused ? " (--no-size-check reads it anyway)" : ""));
    return std::nullopt;
  }
  LoadedImage loaded{std::move(*image), EntdStore()};
  toolkit::Status read = toolkit::Ok();
  if (size_check) {
    const game::GameVerdict verdict = game::RecogniseGame(loaded.image);
    if (!verdict.game) read = game::NotTheGameRefusal(loaded.image, verdict);
  }
  if (read) read = LoadEntityFiles(loaded.image, /*check_size=*/false, loaded.store);
  if (!read) {
    const bool size_refused = read.error().code == toolkit::ErrorCode::BadFormat;
    context.Fail(toolkit::ErrorText(read.error()) + (size_refused ? " (--no-size-check reads it anyway)" : ""));
    return std::nullopt;
  }
  return loaded;
}

std::optional<std::uint64_t> ParseNumber(const std::string& text) { return ParseRecordNumber(text); }

namespace {

// The number of text if it lies in 0 to count - 1.
std::optional<std::int64_t> IndexBelow(const std::string& text, std::size_t count) {
  const auto number = ParseNumber(text);
  if (!number || *number >= count) return std::nullopt;
  return static_cast<std::int64_t>(*number);
}

}  // namespace

std::optional<EventIndex> ParseEvent(const CommandContext& context, const std::string& text) {
  const auto index = IndexBelow(text, kEventCount);
  if (!index) context.Usage("EVENT must be a number 0-511, not " + toolkit::cli::Quoted(text));
  return index ? EventIndex::From(*index) : std::nullopt;
}

std::optional<SlotIndex> ParseSlot(const CommandContext& context, const std::string& text) {
  const auto index = IndexBelow(text, kSlotsPerEvent);
  if (!index) context.Usage("SLOT must be a number 0-15, not " + toolkit::cli::Quoted(text));
  return index ? SlotIndex::From(*index) : std::nullopt;
}

bool CheckExportDirectory(const CommandContext& context, const std::filesystem::path& dir) {
  if (toolkit::Status made = toolkit::cli::MakeOutputDirectory(dir); !made) {
    context.Fail(made.error().detail);
    return false;
  }
  return true;
}

int Export(const CommandContext& context, const EntdStore& store, const std::filesystem::path& dir) {
  if (toolkit::Status exported = ReplaceEntityFiles(store, dir); !exported) {
    return context.Fail(toolkit::ErrorText(exported.error()) + "; the files in " + toolkit::PathText(dir) +
                        " were left as they were");
  }
  context.Success() << "exported ENTD1.ENT to ENTD4.ENT into " << toolkit::PathText(dir) << '\n';
  return toolkit::cli::kExitOk;
}

int WriteBack(const CommandContext& context, LoadedImage& loaded, const EntdOptions& options,
              const std::string& changes) {
  if (options.export_dir && !CheckExportDirectory(context, *options.export_dir)) return toolkit::cli::kExitFailed;
  // All four files in one edit: a failure on any of them leaves the image as it was.
  disc::EditOptions edit_options{context.command_line(), options.keep_tails, context.opener()};
  edit_options.save_undo = options.save_undo;
  auto edit = disc::ImageEdit::Attach(loaded.image, edit_options, context.err());
  if (!edit) return context.Fail(toolkit::ErrorText(edit.error()));
  toolkit::Status written = WriteEntityFiles(**edit, loaded.store);
  if (written) written = (*edit)->Commit();
  if (!written) {
    // The edit has been rolled back, or says why it could not be.
    static_cast<void>((*edit)->Cancel());
    return context.Fail("the write failed", written.error());
  }
  context.Success() << changes << "wrote " << disc::SectorRunText(kEntityFiles[0].first_lba, kLastEntityLba - kEntityFiles[0].first_lba + 1) << " of "
         << toolkit::PathText(loaded.image.path()) << '\n';
  if (!options.export_dir) return toolkit::cli::kExitOk;
  const int exported = Export(context, loaded.store, *options.export_dir);
  if (exported != toolkit::cli::kExitOk) context.Fail("the image has been written all the same");
  return exported;
}

}  // namespace corvane::cli
