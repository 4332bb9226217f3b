#include "relocate/sprite_command.h"

#include <array>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <optional>
#include <string>

#include "disc/commands/write_guard.h"
#include "disc/journal/torn_image.h"
#include "disc/journal/image_edit.h"
#include "disc/image/sector_range.h"
#include "disc/image/streamed_input.h"
#include "disc/iso9660/volume_space.h"
#include "disc/opener/image_opener.h"
#include "game/game_identity.h"
#include "relocate/sprelay_engine.h"
#include "relocate/sprelay_messages.h"
#include "relocate/sprite_list_file.h"
#include "relocate/volume_structures.h"
#include "toolkit/command_kit.h"
#include "toolkit/json_writer.h"

namespace relocate::cli {
namespace {

using toolkit::cli::Arguments;
using toolkit::cli::CommandContext;
using toolkit::cli::kExitFailed;
using toolkit::cli::kExitOk;
using toolkit::cli::kExitUsage;
using toolkit::cli::Streams;

constexpr std::string_view kUsage =
    "usage: kessa sprite list IMAGE [--json] [--as-is] [--no-size-check]\n"
    "       kessa sprite replace IMAGE POSITION FILE.spr [--at LBA] [--yes] [--keep-tails] [--no-size-check]\n"
    "                            [--no-undo]\n"
    "       kessa sprite ferrolist IMAGE [--no-size-check] > Ferrolist.txt\n"
    "\n"
    "list       the 151 list positions: the file named by the directory record,\n"
    "           its sector, its size in bytes and the sectors its slot holds\n"
    "replace    writes FILE.spr for POSITION (0 to 150) and updates its directory record;\n"
    "           in place over the slot (the sprite must fit the usable sectors unless the\n"
    "           recorded file already overruns them), or with --at at sector LBA\n"
    "           (16 to 230100; a range past the end of the image is appended)\n"
    "  --yes    overwrite sectors that hold data or grow the image (without it such a\n"
    "           write is refused)\n"
    "  --keep-tails  keep every sector's EDC and ECC as Sprelay does (by default they are\n"
    "           refreshed and appended sectors made whole); kessa undo IMAGE takes it back\n"
    "           FILE.spr - reads the sprite from standard input\n"
    "  --no-size-check  list, replace and ferrolist work on the game's image only (known\n"
    "           by its volume and the records of its battle entity files); this reads\n"
    "           another image anyway\n"
    "ferrolist  writes Sprelay's list file for the image to standard output: UTF-16LE\n"
    "           with a byte-order mark, one line \"NNN NAME\" per position\n"
    "  -q       no success line\n"
    "An image that an interrupted edit left torn is not read (kessa undo IMAGE rolls the\n"
    "edit back); list takes --as-is to list it as it is all the same.\n"
    "\n"
    "list --json prints an array of the 151 rows: {\"position\", \"name\", \"lba\", \"size\",\n"
    "\"usableSectors\"}; name, lba and size are null where the directory holds no record.\n";

int Fail(const CommandContext& context, const toolkit::Error& error) { return context.Fail(toolkit::ErrorText(error)); }

// The image through kessa's opener; unless told otherwise, only the game's image.
toolkit::Result<disc::DiscImage> OpenGameImage(const std::filesystem::path& path, disc::ImageAccess access,
                                               bool no_game_check, const toolkit::FileOpener& opener) {
  auto image = disc::OpenImageArgument(path, access,
                                       access == disc::ImageAccess::kWrite ? disc::ImageNeed::kRawSectors
                                                                           : disc::ImageNeed::kUserData,
                                       opener,
                                       no_game_check ? disc::ImageTrust::kUserVouches : disc::ImageTrust::kCheckContent);
  if (!image || no_game_check) return image;
  const game::GameVerdict verdict = game::RecogniseGame(*image);
  if (!verdict.game) {
    toolkit::Error refusal = game::NotTheGameRefusal(*image, verdict);
    refusal.detail += " (--no-size-check reads it anyway)";
    return refusal;
  }
  return image;
}

// Listing needs no write access, so a read-only image can be listed while another tool
// holds it.
toolkit::Result<SpriteDirectory> ReadDirectoryOf(const std::string& argument, bool no_game_check) {
  auto image = OpenGameImage(toolkit::cli::ArgumentPath(argument), disc::ImageAccess::kRead, no_game_check, {});
  if (!image) return image.error();
  return ReadSpriteDirectory(*image);
}

constexpr toolkit::cli::KnownOption kNoGameCheck{"--no-size-check", ""};
constexpr std::array<toolkit::cli::KnownOption, 3> kListOptions{{{"--json", ""}, {"--as-is", ""}, kNoGameCheck}};
constexpr std::array<toolkit::cli::KnownOption, 1> kFerrolistOptions{{kNoGameCheck}};

void ListJson(const SpriteDirectory& directory, const std::vector<FilePlacement>& entries, std::ostream& out) {
  toolkit::JsonWriter json(out);
  json.BeginArray();
  for (std::size_t position = 0; position < entries.size(); ++position) {
    const auto name = PositionName(directory, position);
    json.BeginObject().Field("position", position);
    if (name) {
      json.Field("name", *name).Field("lba", entries[position].lba).Field("size", entries[position].size);
    } else {
      json.Key("name").Null().Key("lba").Null().Key("size").Null();
    }
    json.Field("usableSectors", entries[position].usableSectors).EndObject();
  }
  json.EndArray();
  json.Finish();
}

int RunList(const CommandContext& context, const Arguments& args) {
  const auto parsed = context.Parse(args, kListOptions);
  if (!parsed) return kExitUsage;
  if (parsed->positional.size() != 1) return context.Usage("list takes one IMAGE");
  if (!disc::MayReadImage(parsed->positional[0], disc::TornImageRead::OfferAsIs, parsed->Has("--as-is"), context.name(), context.io())) {
    return kExitFailed;
  }
  const Streams io = context.io();
  auto directory = ReadDirectoryOf(parsed->positional[0], parsed->Has(kNoGameCheck.name));
  if (!directory) return Fail(context, directory.error());
  std::vector<FilePlacement> entries;
  for (std::size_t position = 0; position < kSpritePositions; ++position) {
    auto entry = DeriveEntry(*directory, position);
    if (!entry) return Fail(context, entry.error());
    entries.push_back(*entry);
  }
  if (parsed->Has("--json")) {
    ListJson(*directory, entries, io.out);
    return kExitOk;
  }
  io.out << "sprite directory at sector " << directory->lba << "\n";
  io.out << "pos  name                sector        size  usable\n";
  for (std::size_t position = 0; position < kSpritePositions; ++position) {
    const FilePlacement& entry = entries[position];
    const auto name = PositionName(*directory, position);
    io.out << std::setw(3) << position << "  " << std::left << std::setw(16)
           << name.value_or("(not a record)") << std::right;
    if (name) {
      io.out << std::setw(10) << entry.lba << std::setw(12) << entry.size;
    } else {
      io.out << std::setw(10) << "-" << std::setw(12) << "-";
    }
    io.out << std::setw(8) << entry.usableSectors << '\n';
  }
  return kExitOk;
}

int RunFerrolist(const CommandContext& context, const Arguments& args) {
  const auto parsed = context.Parse(args, kFerrolistOptions);
  if (!parsed) return kExitUsage;
  if (parsed->positional.size() != 1) return context.Usage("ferrolist takes one IMAGE");
  if (!disc::MayReadImage(parsed->positional[0], disc::TornImageRead::Refuse, false, context.name(), context.io())) return kExitFailed;
  const Streams io = context.io();
  auto directory = ReadDirectoryOf(parsed->positional[0], parsed->Has(kNoGameCheck.name));
  if (!directory) return Fail(context, directory.error());
  for (std::size_t position = 0; position < kSpritePositions; ++position) {
    if (!PositionName(*directory, position)) {
      context.Warn("position " + std::to_string(position) + " has no directory record; its line is \"-\"");
    }
  }
  const auto lines = FerrolistLines(*directory);
  const auto bytes = EncodeListFile(lines);
  // Standard output is binary (kessa's main sets it so), so the CR LF line ends stay as they are.
  io.out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  io.out.flush();
  if (!io.out) return context.Fail("cannot write the list to standard output");
  return kExitOk;
}

struct ReplaceRequest {
  std::string image;
  std::size_t position = 0;
  std::string sprite;
  std::optional<disc::Lba> at;
  bool yes = false;
  bool keep_tails = false;
  bool no_game_check = false;
  bool save_undo = true;
};

// Parses "IMAGE POSITION FILE.spr [--at LBA] [--yes]"; the problem, if any, in problem.
constexpr std::array<toolkit::cli::KnownOption, 5> kReplaceOptions{
    {{"--yes", ""}, {"--keep-tails", ""}, {"--at", "LBA"}, kNoGameCheck, disc::kNoUndoOption}};

std::optional<ReplaceRequest> ParseReplace(const Arguments& args, std::string& problem) {
  auto parsed = toolkit::cli::ParseArguments(args, kReplaceOptions);
  if (!parsed) {
    problem = parsed.error().detail;
    return std::nullopt;
  }
  ReplaceRequest request;
  request.yes = parsed->Has("--yes");
  request.keep_tails = parsed->Has("--keep-tails");
  request.save_undo = !parsed->Has("--no-undo");
  request.no_game_check = parsed->Has(kNoGameCheck.name);
  if (const auto at = parsed->Value("--at")) {
    unsigned long long lba = 0;
    if (!toolkit::cli::ParseUnsigned(*at, kTargetSectorMax, lba) || lba < kTargetSectorMin) {
      problem = "--at needs a sector from 16 to 230100, not " + toolkit::cli::Quoted(*at);
      return std::nullopt;
    }
    request.at = static_cast<disc::Lba>(lba);
  }
  const std::vector<std::string>& operands = parsed->positional;
  unsigned long long position = 0;
  if (operands.size() != 3) {
    problem = "replace takes IMAGE POSITION FILE.spr";
    return std::nullopt;
  }
  if (!toolkit::cli::ParseUnsigned(operands[1], kSpritePositions - 1, position)) {
    problem = "POSITION must be a number from 0 to 150, not " + toolkit::cli::Quoted(operands[1]);
    return std::nullopt;
  }
  request.image = operands[0];
  request.position = static_cast<std::size_t>(position);
  request.sprite = operands[2];
  return request;
}

int Refused(const CommandContext& context, const SprelaySession& session, Refusal refusal) {
  if (refusal == Refusal::SpriteExceedsSlot) {
    const FilePlacement entry = CurrentEntry(session);
    return context.Fail("refused: the sprite needs " + std::to_string(session.sprite.sectors) + " sectors but position " +
                        std::to_string(session.position) + " has " + std::to_string(entry.usableSectors) +
                        " usable sectors (use --at to relocate it)");
  }
  return context.Fail("refused: " + std::string(RefusalText(refusal)));
}

// Names the structure of the volume that the sectors would cover.
int RefusedOverlap(const CommandContext& context, SprelaySession& session, disc::Lba lba, std::uint32_t sectors) {
  auto spans = ProtectedSpans(*session.image, session.directory.lba);
  if (!spans) return Fail(context, spans.error());
  const auto hit = FirstOverlap(*spans, lba, sectors);
  const std::string what =
      hit ? std::string(hit->what) + " (" + disc::SectorRunText(hit->first, hit->sectors) + ")"
          : std::string("the volume's structures");
  return context.Fail("refused: " + disc::SectorRunText(lba, sectors) + " would overlap " + what + "; nothing was written");
}

// "▽" at the requested sector; data there is the write guard's question, asked with the
// write's other checks.
int ApplyTarget(const CommandContext& context, SprelaySession& session, disc::Lba at) {
  SetTargetSector(session, {at, false});
  auto check = PrepareTargetSector(session, {at, false});
  if (!check) return Fail(context, check.error());
  if (check->refusal == Refusal::OverlapsVolumeStructure) {
    return RefusedOverlap(context, session, check->lba, session.sprite.sectors);
  }
  if (check->refusal != Refusal::None) return Refused(context, session, check->refusal);
  auto applied = ApplyTargetSector(session, /*continueOverData=*/true);
  if (!applied) return Fail(context, applied.error());
  if (*applied != Refusal::None) return Refused(context, session, *applied);
  return kExitOk;
}

int RunReplace(const CommandContext& context, const Arguments& args) {
  std::string problem;
  const auto request = ParseReplace(args, problem);
  if (!request) return context.Usage(problem);

  const std::filesystem::path image_path = toolkit::cli::ArgumentPath(request->image);
  disc::EditOptions recovery;
  recovery.trust = request->no_game_check ? disc::ImageTrust::kUserVouches : disc::ImageTrust::kCheckContent;
  if (toolkit::Status recovered = disc::ImageEdit::Recover(image_path, recovery, context.err()); !recovered) {
    return Fail(context, recovered.error());
  }
  SprelaySession session;
  auto image = OpenGameImage(image_path, disc::ImageAccess::kWrite, request->no_game_check, context.opener());
  if (!image) return Fail(context, image.error());
  auto opened = AdoptSpriteImage(session, std::move(*image));
  if (!opened) return Fail(context, opened.error());
  if (*opened != Refusal::None) return Refused(context, session, *opened);
  // Only the sprite's size is needed until the write: it is read once, as it is written.
  auto input = disc::FindInput(request->sprite);
  if (!input) return context.Fail("cannot open " + toolkit::ErrorText(input.error()));
  disc::SpoolRemover remover(*input);
  if (disc::NeedsSpool(*input)) {
    if (auto spooled = disc::SpoolInput(*input, image_path); !spooled) return Fail(context, spooled.error());
  }
  if (auto sprite = HoldSpriteSize(session, input->size); !sprite) return Fail(context, sprite.error());
  auto selected = SelectPosition(session, request->position);
  if (!selected) return Fail(context, selected.error());
  // The sprite it replaces is no data to ask about: its sectors are its own.
  const disc::cli::SectorSpan own{selected->lba, disc::SectorsFor(selected->size)};
  if (request->at) {
    if (int applied = ApplyTarget(context, session, *request->at); applied != kExitOk) return applied;
  }

  auto plan = PlanSpriteWrite(session);
  if (!plan) return Fail(context, plan.error());
  if (plan->refusal == Refusal::OverlapsVolumeStructure) return RefusedOverlap(context, session, plan->lba, plan->writeSectors);
  if (plan->refusal != Refusal::None) return Refused(context, session, plan->refusal);
  const disc::cli::PlannedWrite planned{{plan->lba, plan->writeSectors}, own, request->yes};
  disc::EditOptions edit_options{context.command_line(), request->keep_tails, context.opener()};
  edit_options.save_undo = request->save_undo;
  auto edit = disc::ImageEdit::Attach(*session.image, edit_options, context.err());
  if (!edit) return Fail(context, edit.error());
  if (int guarded = disc::cli::GuardWrite(context, **edit, planned); guarded != kExitOk) return guarded;
  // Opened only now: a refused replace never touches its input.
  auto sprite_file = toolkit::OpenFileWith(context.opener(), input->path, toolkit::FileAccess::ReadShared);
  if (!sprite_file) {
    static_cast<void>((*edit)->Cancel());
    return context.Fail("cannot open " + toolkit::ErrorText(sprite_file.error()));
  }
  auto written = WriteSpriteStream(session, /*overwriteData=*/true, **edit, **sprite_file, request->sprite);
  if (written && *written != Refusal::None) {
    static_cast<void>((*edit)->Cancel());
    return Refused(context, session, *written);
  }
  toolkit::Status result = written ? toolkit::Ok() : toolkit::Status(written.error());
  std::optional<std::uint32_t> volume_space;
  if (result) {
    auto covered = disc::iso::CoverWithVolumeSpace(**edit, std::uint64_t{plan->lba} + plan->writeSectors);
    if (covered) volume_space = *covered;
    else result = covered.error();
  }
  if (int finished = disc::cli::FinishWrite(context, **edit, result); finished != kExitOk) return finished;

  const FilePlacement entry = CurrentEntry(session);
  std::ostream& done = context.Success();
  done << "position " << request->position << ": wrote " << session.sprite.size << " bytes ("
         << session.sprite.sectors << (session.sprite.sectors == 1 ? " sector) " : " sectors) ")
         << (plan->route == WriteRoute::InPlace ? "in place" : "relocated") << " at sector " << entry.lba
         << "; the directory record now gives sector " << entry.lba << ", size " << entry.size;
  if (volume_space) done << "; the volume space size is now " << *volume_space << " sectors";
  done << '\n';
  return kExitOk;
}

}  // namespace

int RunSpriteCommand(const Arguments& args, Streams io) { return RunSpriteCommandWith(args, io, {}); }

int RunSpriteCommandWith(const Arguments& args, Streams io, const toolkit::FileOpener& opener) {
  static const std::string usage = std::string(kUsage) + "\nreplace:\n" + disc::kNoUndoHelp;
  static constexpr toolkit::cli::Action kActions[] = {
      {"list", RunList}, {"replace", RunReplace}, {"ferrolist", RunFerrolist}};
  return toolkit::cli::RunActions(CommandContext("sprite", usage, args, io, opener), kActions, args);
}

}  // namespace relocate::cli
