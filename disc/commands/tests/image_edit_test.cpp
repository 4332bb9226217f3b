#include "disc/journal/image_edit.h"

#include <gtest/gtest.h>

#include <functional>

#include <fstream>
#include <sstream>

#include "disc/journal/journal_restore.h"
#include "disc/sectors/sector_repair.h"
#include "disc/sectors/sector_verify.h"
#include "disc/sectors/sector_ecc.h"
#include "disc/testing/faulty_files.h"
#include "disc/commands/undo_command.h"
#include "toolkit/testing/temp_dir.h"

namespace disc {
namespace {

using Bytes = std::vector<std::uint8_t>;
using toolkit::cli::Arguments;
constexpr std::size_t kSector = RawSectorLayout::kSectorBytes;
constexpr std::size_t kUser = RawSectorLayout::kUserDataBytes;

// 600 sectors: 0-99 Form 1 with data, 100-399 blank Form 1 (zero user data, valid
// tails, as a mastered disc leaves its free space), 400 a Form 2 sector, 401-409 an
// all-zero hole, 410-599 Form 1 with data.
constexpr std::size_t kImageSectors = 600;

Bytes UserPattern(std::size_t sector, std::uint8_t seed) {
  Bytes user(kUser);
  for (std::size_t i = 0; i < kUser; ++i) user[i] = static_cast<std::uint8_t>(1 + (i * 13 + sector * 7 + seed) % 251);
  return user;
}

Bytes BuildFixtureImage() {
  Bytes image(kImageSectors * kSector, 0);
  for (std::size_t s = 0; s < kImageSectors; ++s) {
    if (s >= 401 && s <= 409) continue;
    const Bytes user = (s < 100 || s >= 400) ? UserPattern(s, 0) : Bytes(kUser, 0);
    const RawSector sector = BuildMode2Form1Sector(static_cast<Lba>(s), std::span<const std::uint8_t, kUser>(user.data(), kUser),
                                                   s == 400 ? std::uint8_t{0x20} : kSubmodeData);
    std::copy(sector.begin(), sector.end(), image.begin() + static_cast<std::ptrdiff_t>(s * kSector));
  }
  return image;
}

const Bytes& FixtureImage() {
  static const Bytes image = BuildFixtureImage();
  return image;
}

Bytes NewData(std::size_t sectors, std::uint8_t seed) {
  Bytes data(sectors * kUser);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>((i * 31 + seed) % 256);
  return data;
}

Bytes ReadBack(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  Bytes bytes(std::filesystem::file_size(path));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

void Save(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// True when the sector's EDC and ECC are those of its header, subheader and user data.
bool TailIsValid(const Bytes& image, std::size_t lba) {
  RawSector sector{};
  std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(lba * kSector), kSector, sector.begin());
  RawSector recomputed = sector;
  WriteSectorTail(recomputed);
  return sector == recomputed;
}

struct Placement {
  const char* name;
  Lba lba;
  std::uint32_t sectors;
  // Saved with Prepare first and written from a source on several threads, as disc place
  // does, instead of chunk by chunk.
  bool streamed = false;
};

std::string PlacementName(const ::testing::TestParamInfo<Placement>& param) {
  return std::string(param.param.name) + (param.param.streamed ? "Streamed" : "");
}

// Each placement both ways.
std::vector<Placement> BothWays(std::initializer_list<Placement> placements) {
  std::vector<Placement> both;
  for (Placement p : placements) {
    both.push_back(p);
    p.streamed = true;
    both.push_back(p);
  }
  return both;
}

class ImageEditTest : public ::testing::TestWithParam<Placement> {
 protected:
  void SetUp() override { Save(path_, original_); }

  int Undo(Arguments args = {}) {
    out_.str({});
    err_.str({});
    args.push_back(toolkit::PathText(path_));
    return cli::RunUndoCommand(args, {out_, err_});
  }
  Status Place(const Placement& p, const EditOptions& options, std::uint8_t seed = 9) {
    auto edit = ImageEdit::Begin(path_, options, err_);
    if (!edit) return edit.error();
    const Bytes data = NewData(p.sectors, seed);
    if (p.streamed) {
      auto prepared = (*edit)->Prepare(p.lba, p.sectors);
      if (!prepared) return prepared.error();
      const auto source = [&](std::uint64_t first, std::span<std::uint8_t> into) {
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(first * kUser), into.size(), into.begin());
        return toolkit::Ok();
      };
      if (Status written = (*edit)->WriteUserDataFrom(p.lba, p.sectors, source, true); !written) return written;
    } else if (Status written = (*edit)->WriteUserData(p.lba, p.sectors, data); !written) {
      return written;
    }
    return (*edit)->Commit();
  }

  // One edit killed at each change in turn, from before every time: the recovery of the
  // next edit leaves before or after, and undo then gives before back. Ends with the edit
  // run whole, so the image holds after.
  struct KilledEdit {
    std::uint64_t change;
    bool rolled_back;  // the recovery left before
    int undo_exit;
  };
  void KillAtEveryChange(const Bytes& before, const Bytes& after, const EditOptions& options,
                         const std::function<Status(const EditOptions&)>& edit, std::vector<KilledEdit>& killed) {
    for (std::uint64_t kill_at = 0;; ++kill_at) {
      Save(path_, before);
      std::filesystem::remove(UndoJournalPath(path_));
      testing::KillSwitch kill(kill_at);
      EditOptions killed_options = options;
      killed_options.open_file = kill.Opener();
      const Status done = edit(killed_options);
      if (!kill.killed()) {
        ASSERT_TRUE(done.ok()) << done.error().detail;
        return;
      }
      ASSERT_FALSE(done.ok()) << "change " << kill_at;
      std::ostringstream notices;
      const Status recovered = ImageEdit::Recover(path_, {}, notices);
      ASSERT_TRUE(recovered.ok()) << "change " << kill_at << ": " << recovered.error().detail;
      const Bytes now = ReadBack(path_);
      ASSERT_TRUE(now == before || now == after) << "change " << kill_at;
      const int undone = Undo();
      ASSERT_EQ(ReadBack(path_), before) << "change " << kill_at << ": " << err_.str();
      killed.push_back({kill_at, now == before, undone});
    }
  }

  toolkit::testing::TempDir dir_;
  std::filesystem::path path_ = dir_ / "image.img";
  const Bytes& original_ = FixtureImage();
  std::ostringstream out_, err_;
};

// Over data into blank sectors (two chunks and a bit), into blank sectors only, over the
// Form 2 sector and the hole, across the end of the image, and past it after a gap.
const std::vector<Placement> kPlacements = BothWays({
    {"OverDataAndBlank", 5, 300},  {"IntoBlank", 100, 290},  {"Form2AndHole", 399, 12},
    {"AcrossTheEnd", 590, 20},     {"AfterAGap", 605, 3},
});

TEST_P(ImageEditTest, WritesValidSectorsAndUndoRestoresTheImageByteForByte) {
  const Placement& p = GetParam();
  ASSERT_TRUE(Place(p, {"kessa disc place test", false}).ok());
  const Bytes after = ReadBack(path_);
  const std::size_t end = std::max<std::size_t>(kImageSectors, p.lba + p.sectors);
  ASSERT_EQ(after.size(), end * kSector);
  const Bytes data = NewData(p.sectors, 9);
  for (std::size_t s = 0; s < end; ++s) {
    const auto at = after.begin() + static_cast<std::ptrdiff_t>(s * kSector);
    const bool written = s >= p.lba && s < p.lba + p.sectors;
    if (!written) {
      const bool in_gap = s >= kImageSectors;
      ASSERT_TRUE(in_gap ? std::all_of(at, at + kSector, [](auto b) { return b == 0; })
                         : std::equal(at, at + kSector, original_.begin() + static_cast<std::ptrdiff_t>(s * kSector)))
          << "sector " << s << " changed";
      continue;
    }
    ASSERT_TRUE(std::equal(at + 24, at + 24 + kUser, data.begin() + static_cast<std::ptrdiff_t>((s - p.lba) * kUser)))
        << "user data of sector " << s;
    const bool form2 = s == 400, hole = s >= 401 && s <= 409;
    if (form2) {
      EXPECT_TRUE(std::equal(at + 2072, at + kSector, original_.begin() + static_cast<std::ptrdiff_t>(s * kSector + 2072)))
          << "a Form 2 sector keeps its tail";
    } else {
      EXPECT_TRUE(TailIsValid(after, s)) << "sector " << s;
      if (hole) {
        // A hole becomes a whole sector: sync, address, mode 2, data subheader.
        EXPECT_EQ(at[0], 0x00);
        EXPECT_EQ(at[1], 0xFF);
        EXPECT_EQ(at[15], 2);
        EXPECT_EQ(at[18], 0x08);
      }
    }
  }
  if (p.lba + p.sectors > kImageSectors) {
    // The first appended sector: sync, the address of its LBA + 150 in BCD, mode 2, data subheader.
    const std::size_t first = std::max<std::size_t>(p.lba, kImageSectors);
    const Bytes expected_header = first == 600   ? Bytes{0x00, 0x10, 0x00, 0x02}   // 750 = 00:10:00
                                  : first == 605 ? Bytes{0x00, 0x10, 0x05, 0x02}   // 755 = 00:10:05
                                                 : Bytes{};
    ASSERT_FALSE(expected_header.empty());
    const auto at = after.begin() + static_cast<std::ptrdiff_t>(first * kSector);
    EXPECT_TRUE(std::equal(at, at + 12, Bytes{0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0}.begin()));
    EXPECT_TRUE(std::equal(at + 12, at + 16, expected_header.begin()));
    EXPECT_TRUE(std::equal(at + 16, at + 24, Bytes{0, 0, 8, 0, 0, 0, 8, 0}.begin()));
  }

  ASSERT_EQ(Undo(), toolkit::cli::kExitOk) << err_.str();
  EXPECT_NE(out_.str().find("undid 'kessa disc place test'"), std::string::npos) << out_.str();
  EXPECT_EQ(ReadBack(path_), original_);
  EXPECT_EQ(Undo(), toolkit::cli::kExitFailed);
  EXPECT_NE(err_.str().find("nothing to undo"), std::string::npos) << err_.str();
  EXPECT_FALSE(std::filesystem::exists(UndoJournalPath(path_)));
}

TEST_P(ImageEditTest, KeepTailsWritesExactlyAsTheWindowsDo) {
  const Placement& p = GetParam();
  const auto copy = dir_ / "direct.img";
  Save(copy, original_);
  {
    auto image = DiscImage::Open(copy);
    ASSERT_TRUE(image.ok());
    DirectWriter direct(*image);
    ASSERT_TRUE(direct.WriteUserData(p.lba, p.sectors, NewData(p.sectors, 9)).ok());
  }
  ASSERT_TRUE(Place(p, {"kessa disc place --keep-tails", true}).ok());
  EXPECT_EQ(ReadBack(path_), ReadBack(copy));
  ASSERT_EQ(Undo(), toolkit::cli::kExitOk) << err_.str();
  EXPECT_EQ(ReadBack(path_), original_);
}

INSTANTIATE_TEST_SUITE_P(Placements, ImageEditTest, ::testing::ValuesIn(kPlacements),
                         PlacementName);

class ImageEditFaultTest : public ImageEditTest {};

// A kill at every change of a multi-chunk edit: the next edit rolls the torn one back, or
// keeps it when its record was complete, and undo then gives the old image either way.
TEST_P(ImageEditFaultTest, AKillAtAnyChangeLeavesAnImageThatUndoRestores) {
  const Placement& p = GetParam();
  const Bytes placed = [&] {
    EXPECT_TRUE(Place(p, {"probe", false}).ok());
    return ReadBack(path_);
  }();
  std::vector<KilledEdit> killed;
  ASSERT_NO_FATAL_FAILURE(KillAtEveryChange(original_, placed, {"kessa disc place killed", false},
                                            [&](const EditOptions& options) { return Place(p, options); }, killed));
  for (const KilledEdit& k : killed) {
    EXPECT_EQ(k.undo_exit, k.rolled_back ? toolkit::cli::kExitFailed : toolkit::cli::kExitOk) << "change " << k.change;
  }
  EXPECT_GT(killed.size(), 5u) << "the edit is made of several journaled steps";
}

// An undo killed at any change is finished by the next undo.
TEST_P(ImageEditFaultTest, AKilledUndoIsFinishedByTheNextOne) {
  const Placement& p = GetParam();
  for (std::uint64_t kill_at = 0;; ++kill_at) {
    Save(path_, original_);
    std::filesystem::remove(UndoJournalPath(path_));
    ASSERT_TRUE(Place(p, {"kessa disc place", false}).ok());
    testing::KillSwitch kill(kill_at);
    {
      auto image = DiscImage::Open(path_, kill.Opener());
      ASSERT_TRUE(image.ok());
      auto journal = UndoJournal::Open(UndoJournalPath(path_), kill.Opener());
      ASSERT_TRUE(journal.ok() && *journal);
      auto record = (*journal)->ReadNewest();
      ASSERT_TRUE(record.ok()) << record.error().detail;
      const auto restored = RestoreRecord(**journal, *record, *image);
      if (!kill.killed()) {
        ASSERT_TRUE(restored.ok());
        EXPECT_EQ(ReadBack(path_), original_);
        break;
      }
    }
    Undo();
    ASSERT_EQ(ReadBack(path_), original_) << "change " << kill_at << ": " << err_.str();
  }
}

// A journal on a full disk refuses the edit: whatever the room, the image ends as it was.
TEST_P(ImageEditFaultTest, AFullDiskUnderTheJournalChangesNothing) {
  const Placement& p = GetParam();
  for (const std::uint64_t room : {std::uint64_t{0}, std::uint64_t{30}, std::uint64_t{100}, std::uint64_t{400'000}}) {
    Save(path_, original_);
    const Status placed = Place(p, {"kessa disc place", false, testing::FullDiskFor(".kessa-undo", room)});
    if (placed.ok()) continue;  // enough room for this placement's record
    EXPECT_NE(placed.error().detail.find("nothing was changed"), std::string::npos) << placed.error().detail;
    EXPECT_EQ(ReadBack(path_), original_) << "room " << room;
    EXPECT_EQ(Undo(), toolkit::cli::kExitFailed) << "room " << room;
    EXPECT_EQ(ReadBack(path_), original_);
  }
}

INSTANTIATE_TEST_SUITE_P(Placements, ImageEditFaultTest,
                         ::testing::ValuesIn(BothWays({{"InPlace", 50, 400}, {"Growing", 500, 300}})),
                         PlacementName);

class ImageEditJournalTest : public ImageEditTest {};

TEST_F(ImageEditJournalTest, ASecondWriterIsRefusedAndNoChangeIsLost) {
  auto first = ImageEdit::Begin(path_, {"first", false}, err_);
  ASSERT_TRUE(first.ok());
  auto second = ImageEdit::Begin(path_, {"second", false}, err_);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().detail, toolkit::PathText(path_) + " is in use by another program");
  ASSERT_TRUE((*first)->WriteUserData(10, 1, NewData(1, 1)).ok());
  ASSERT_TRUE((*first)->Commit().ok());
  first->reset();
  ASSERT_TRUE(Place({"", 20, 1}, {"second", false}, 2).ok());
  const Bytes after = ReadBack(path_);
  EXPECT_TRUE(std::equal(after.begin() + 10 * kSector + 24, after.begin() + 10 * kSector + 24 + kUser, NewData(1, 1).begin()));
  EXPECT_TRUE(std::equal(after.begin() + 20 * kSector + 24, after.begin() + 20 * kSector + 24 + kUser, NewData(1, 2).begin()));
}

// A write of many sectors of which one changes (as entd set writes the unit files back)
// journals and writes that one only.
TEST_F(ImageEditJournalTest, ARewriteJournalsOnlyTheSectorsWhoseBytesChange) {
  // The user data of sectors 10-29 as they are, with a few bytes of sector 17 changed.
  Bytes data(20 * kUser);
  for (std::size_t i = 0; i < 20; ++i) {
    std::copy_n(original_.begin() + static_cast<std::ptrdiff_t>((10 + i) * kSector + 24), kUser,
                data.begin() + static_cast<std::ptrdiff_t>(i * kUser));
  }
  Bytes expected = original_;
  for (std::size_t i = 0; i < 3; ++i) {
    data[7 * kUser + 100 + i] ^= 0x5A;
    expected[17 * kSector + 24 + 100 + i] ^= 0x5A;
  }
  auto edit = ImageEdit::Begin(path_, {"one unit", true}, err_);
  ASSERT_TRUE(edit.ok());
  ASSERT_TRUE((*edit)->WriteUserData(10, 20, data).ok());
  ASSERT_TRUE((*edit)->Commit().ok());
  EXPECT_LT((*edit)->journal_bytes(), 2 * kSector) << "one sector's old bytes and its checksums";
  edit->reset();
  EXPECT_EQ(ReadBack(path_), expected);
  ASSERT_EQ(Undo({"--list"}), toolkit::cli::kExitOk);
  EXPECT_NE(out_.str().find("one unit\n   sector 17\n"), std::string::npos) << out_.str();
  ASSERT_EQ(Undo(), toolkit::cli::kExitOk) << err_.str();
  EXPECT_EQ(ReadBack(path_), original_);
}

// A rewrite of sectors the image does not hold is refused before anything is written,
// naming them as disc read does.
TEST_F(ImageEditJournalTest, ARewriteOutsideTheImageIsRefusedNamingItsSectors) {
  const SectorRewrite untouched = [](Lba, std::span<std::uint8_t>, std::vector<ChunkRange>&) { return Ok(); };
  const struct {
    SectorRange run;
    const char* text;
  } cases[] = {
      {{kImageSectors, kImageSectors}, "sector 600 is not inside the image"},
      {{kImageSectors - 1, kImageSectors}, "sectors 599 to 600 are not all inside the image"},
  };
  for (const auto& c : cases) {
    auto edit = ImageEdit::Begin(path_, {"rewrite", true}, err_);
    ASSERT_TRUE(edit.ok());
    const std::vector<SectorRange> runs{c.run};
    const Status rewritten = (*edit)->RewriteSectors(runs, untouched);
    ASSERT_FALSE(rewritten.ok());
    EXPECT_EQ(rewritten.error().detail, c.text);
    static_cast<void>((*edit)->Cancel());
  }
  EXPECT_EQ(ReadBack(path_), original_);
}

// Past its limit the journal drops its oldest records, says so, and undo goes back as far
// as the kept ones reach.
// A repair of stale tails over several chunks, killed at any change: the next edit rolls
// it back or keeps it whole, and undo gives the stale image back either way. The journal
// holds the sectors' edges only, not their user data.
TEST_F(ImageEditJournalTest, AKilledRepairIsRolledBackOrKeptWholeAndUndoRestoresIt) {
  Bytes stale = original_;
  for (std::size_t s = 16; s < kImageSectors; ++s) {
    if (s >= 401 && s <= 409) continue;
    stale[s * kSector + 24 + 5] ^= 0x5A;  // user data changed under its old tail
  }
  const auto repair = [&](const EditOptions& options) -> Status {
    auto edit = ImageEdit::Begin(path_, options, err_);
    if (!edit) return edit.error();
    File& file = (*edit)->image().file();
    auto verdicts = VerifySectors(file, 0, kImageSectors);
    if (!verdicts) return verdicts.error();
    auto report = RepairFaultySectors(file, edit->get(), 0, *verdicts, {});
    if (!report) return report.error();
    return (*edit)->Commit();
  };
  Save(path_, stale);
  ASSERT_TRUE(repair({"probe", false}).ok());
  const Bytes repaired = ReadBack(path_);
  for (std::size_t s = 16; s < kImageSectors; ++s) {
    if (s >= 400 && s <= 409) continue;  // the Form 2 sector and the hole
    ASSERT_TRUE(TailIsValid(repaired, s)) << s;
  }
  EXPECT_LT(std::filesystem::file_size(UndoJournalPath(path_)), kImageSectors * 400);

  std::vector<KilledEdit> killed;
  ASSERT_NO_FATAL_FAILURE(KillAtEveryChange(stale, repaired, {"kessa disc fix killed", false}, repair, killed));
  EXPECT_GT(killed.size(), 3u) << "the repair is made of several journaled steps";
}

// Raw runs written as one step (as patch apply writes a batch of records), overlapping,
// scattered and growing the image: the journal is flushed no more often than for a single
// write, a kill at any change leaves the old image or the new one, and undo gives back
// the old one, byte for byte.
TEST_F(ImageEditJournalTest, RawRunsWrittenTogetherFlushTheJournalAsOneWriteAndUndoExactly) {
  struct Run {
    std::uint64_t offset;
    Bytes bytes;
  };
  const std::vector<Run> runs{{5 * kSector + 100, NewData(1, 1)},
                              {5 * kSector + 1500, Bytes(900, 0xA5)},  // over the end of the one before
                              {450 * kSector + 7, Bytes(700, 0x3C)},
                              {kImageSectors * kSector - 300, Bytes(1000, 0x77)}};  // grows the image
  Bytes expected = original_;
  for (const Run& run : runs) {
    if (expected.size() < run.offset + run.bytes.size()) expected.resize(run.offset + run.bytes.size(), 0);
    std::copy(run.bytes.begin(), run.bytes.end(), expected.begin() + static_cast<std::ptrdiff_t>(run.offset));
  }
  std::vector<RawRun> raw;
  for (const Run& run : runs) raw.push_back({run.offset, run.bytes});
  const auto write = [&](const EditOptions& options, std::span<const RawRun> batch) -> Status {
    auto edit = ImageEdit::Begin(path_, options, err_);
    if (!edit) return edit.error();
    if (Status written = (*edit)->WriteRawRuns(batch); !written) return written;
    return (*edit)->Commit();
  };
  const auto flushes_of = [&](std::span<const RawRun> batch) {
    Save(path_, original_);
    std::filesystem::remove(UndoJournalPath(path_));
    auto flushes = std::make_shared<int>(0);
    EXPECT_TRUE(write({"count", true, testing::CountingFlushesOf(".kessa-undo", flushes)}, batch).ok());
    return *flushes;
  };
  EXPECT_EQ(flushes_of(raw), flushes_of(std::span(raw).first(1)));

  std::vector<KilledEdit> killed;
  ASSERT_NO_FATAL_FAILURE(KillAtEveryChange(original_, expected, {"kessa patch apply killed", true},
                                            [&](const EditOptions& options) { return write(options, raw); }, killed));
  EXPECT_GT(killed.size(), 5u) << "the write is made of several journaled steps";
  EXPECT_EQ(ReadBack(path_), expected);
  ASSERT_EQ(Undo(), toolkit::cli::kExitOk) << err_.str();
  EXPECT_EQ(ReadBack(path_), original_);
}

TEST_F(ImageEditJournalTest, AJournalPastItsLimitDropsTheOldestEdits) {
  std::vector<Bytes> states{original_};
  std::string notices;
  for (int i = 0; i < 6; ++i) {
    EditOptions options{"edit " + std::to_string(i), false};
    options.journal_limit = 4 * kSector;  // room for three of these records, not four
    err_.str({});
    ASSERT_TRUE(Place({"", static_cast<Lba>(10 + 3 * i), 1}, options, static_cast<std::uint8_t>(20 + i)).ok());
    notices += err_.str();
    states.push_back(ReadBack(path_));
  }
  EXPECT_NE(notices.find("oldest recorded edit"), std::string::npos) << notices;
  EXPECT_NE(notices.find("(it keeps at most 9408 bytes); they can no longer be undone"), std::string::npos) << notices;
  EXPECT_LE(std::filesystem::file_size(UndoJournalPath(path_)), 4 * kSector);
  std::size_t back = states.size() - 1;
  while (Undo() == toolkit::cli::kExitOk) {
    ASSERT_GT(back, 1u) << "more undone than was kept";
    --back;
    ASSERT_EQ(ReadBack(path_), states[back]) << "undo to state " << back;
  }
  EXPECT_NE(err_.str().find("nothing to undo"), std::string::npos) << err_.str();
  EXPECT_LT(back, states.size() - 1) << "the newest edits are kept";
  EXPECT_GT(back, 0u) << "the oldest edits were dropped";
}

TEST_F(ImageEditJournalTest, UndoGoesBackOneEditAtATimeAndListsThem) {
  std::vector<Bytes> states{original_};
  for (const Placement& p : {Placement{"", 10, 3}, Placement{"", 150, 2}, Placement{"", 598, 5}}) {
    ASSERT_TRUE(Place(p, {"kessa disc place IMG " + std::to_string(p.lba), false}).ok());
    states.push_back(ReadBack(path_));
  }
  ASSERT_EQ(Undo({"--list"}), toolkit::cli::kExitOk);
  const std::string list = out_.str();
  EXPECT_NE(list.find("1  "), std::string::npos) << list;
  EXPECT_NE(list.find("kessa disc place IMG 10\n   sectors 10-12\n"), std::string::npos) << list;
  EXPECT_NE(list.find("kessa disc place IMG 150\n   sectors 150-151\n"), std::string::npos) << list;
  EXPECT_NE(list.find("kessa disc place IMG 598\n   sectors 598-602, size 1411200 bytes before\n"), std::string::npos)
      << list;
  for (std::size_t back = states.size() - 1; back > 0; --back) {
    ASSERT_EQ(Undo(), toolkit::cli::kExitOk) << err_.str();
    EXPECT_EQ(ReadBack(path_), states[back - 1]) << "undo to state " << back - 1;
  }
  EXPECT_EQ(Undo(), toolkit::cli::kExitFailed);
}

// Prepare's answer comes from the fixture's layout; a placement refused on it leaves the
// image and its journal as they were.
TEST_F(ImageEditJournalTest, PrepareSaysWhetherTheAreaHoldsDataAndCancelLeavesNoTrace) {
  struct Case { Placement area; bool holds_data; };
  for (const Case& c : {Case{{"data", 90, 20}, true}, Case{{"blank", 100, 300}, false},
                        Case{{"hole", 401, 9}, false}, Case{{"form 2", 395, 8}, true},
                        Case{{"appended", 600, 40}, false}, Case{{"blank, then form 2", 380, 21}, true}}) {
    auto edit = ImageEdit::Begin(path_, {"probe", false}, err_);
    ASSERT_TRUE(edit.ok());
    auto holds_data = (*edit)->Prepare(c.area.lba, c.area.sectors);
    ASSERT_TRUE(holds_data.ok()) << c.area.name;
    EXPECT_EQ(*holds_data, c.holds_data) << c.area.name;
    ASSERT_TRUE((*edit)->Cancel().ok());
    edit->reset();
    EXPECT_EQ(ReadBack(path_), original_) << c.area.name;
    EXPECT_FALSE(std::filesystem::exists(UndoJournalPath(path_))) << c.area.name;
  }
  // An earlier edit's record stays when a later one is cancelled.
  ASSERT_TRUE(Place({"", 10, 3}, {"kept", false}).ok());
  const Bytes placed = ReadBack(path_);
  const auto journal_size = std::filesystem::file_size(UndoJournalPath(path_));
  {
    auto edit = ImageEdit::Begin(path_, {"cancelled", false}, err_);
    ASSERT_TRUE(edit.ok());
    ASSERT_TRUE((*edit)->Prepare(0, 200).ok());
    ASSERT_TRUE((*edit)->Cancel().ok());
  }
  EXPECT_EQ(ReadBack(path_), placed);
  EXPECT_EQ(std::filesystem::file_size(UndoJournalPath(path_)), journal_size);
  ASSERT_EQ(Undo(), toolkit::cli::kExitOk) << err_.str();
  EXPECT_EQ(ReadBack(path_), original_);
}

TEST_F(ImageEditJournalTest, ForgetDropsTheJournal) {
  ASSERT_TRUE(Place({"", 10, 3}, {"kessa disc place", false}).ok());
  ASSERT_TRUE(std::filesystem::exists(UndoJournalPath(path_)));
  ASSERT_EQ(Undo({"--forget"}), toolkit::cli::kExitOk) << err_.str();
  EXPECT_FALSE(std::filesystem::exists(UndoJournalPath(path_)));
  EXPECT_EQ(Undo(), toolkit::cli::kExitFailed);
  EXPECT_NE(err_.str().find("nothing to undo"), std::string::npos);
}

TEST_F(ImageEditJournalTest, EmptyAndBlankSectorsCostOnlyTheirEntries) {
  struct Case { Placement area; std::uint64_t most_journal_bytes; };
  // Header (36 bytes and the command line), one entry of 21 bytes (22 for blank sectors)
  // per run, and the done mark. Saved data sectors cost their 2352 bytes.
  for (const Case& c : {Case{{"blank", 100, 290}, 36 + 4 + 22 * 2 + 21},
                        Case{{"hole", 401, 9}, 36 + 4 + 21 * 2},
                        Case{{"appended", 600, 50}, 36 + 4 + 21},
                        Case{{"data", 10, 2}, 36 + 4 + 21 + 2 * 2352 + 21}}) {
    auto edit = ImageEdit::Begin(path_, {"cost", false}, err_);
    ASSERT_TRUE(edit.ok());
    ASSERT_TRUE((*edit)->WriteUserData(c.area.lba, c.area.sectors, NewData(c.area.sectors, 3)).ok());
    ASSERT_TRUE((*edit)->Commit().ok());
    EXPECT_LE((*edit)->journal_bytes(), c.most_journal_bytes) << c.area.name;
    edit->reset();
    ASSERT_EQ(Undo(), toolkit::cli::kExitOk) << err_.str();
    ASSERT_EQ(ReadBack(path_), original_) << c.area.name;
  }
}

TEST_F(ImageEditJournalTest, ATornJournalTailIsIgnoredAndAnEditNeverCommittedIsRolledBack) {
  ASSERT_TRUE(Place({"", 10, 3}, {"kept", false}).ok());
  const Bytes kept = ReadBack(path_);
  {
    auto edit = ImageEdit::Begin(path_, {"abandoned", false}, err_);
    ASSERT_TRUE(edit.ok());
    ASSERT_TRUE((*edit)->WriteUserData(50, 2, NewData(2, 4)).ok());
  }  // never committed
  EXPECT_EQ(ReadBack(path_), kept);
  // A torn tail: bytes of a header that never finished.
  {
    std::ofstream journal(UndoJournalPath(path_), std::ios::binary | std::ios::app);
    journal << "KSUNDO\r\n\x01";
  }
  std::ostringstream notices;
  auto edit = ImageEdit::Begin(path_, {"next", false}, notices);
  ASSERT_TRUE(edit.ok());
  EXPECT_TRUE(notices.str().empty()) << notices.str();
  edit->reset();
  ASSERT_EQ(Undo(), toolkit::cli::kExitOk) << err_.str();
  EXPECT_EQ(ReadBack(path_), original_);
}

TEST_F(ImageEditJournalTest, AnInterruptedEditIsRolledBackAndReportedByTheNextOne) {
  // The first kill that leaves the area torn (the journal's own changes come first).
  for (std::uint64_t kill_at = 0; ReadBack(path_) == original_; ++kill_at) {
    ASSERT_LT(kill_at, 50u) << "no kill tore the area";
    std::filesystem::remove(UndoJournalPath(path_));
    testing::KillSwitch kill(kill_at);
    EXPECT_FALSE(Place({"", 10, 300}, {"kessa disc place IMG 10 big.bin", false, kill.Opener()}).ok());
    ASSERT_TRUE(kill.killed());
  }
  std::ostringstream notices;
  auto edit = ImageEdit::Begin(path_, {"next", false}, notices);
  ASSERT_TRUE(edit.ok());
  EXPECT_NE(notices.str().find("rolled back the interrupted edit 'kessa disc place IMG 10 big.bin'"), std::string::npos)
      << notices.str();
  EXPECT_EQ(ReadBack(path_), original_);
}

}  // namespace
}  // namespace disc
