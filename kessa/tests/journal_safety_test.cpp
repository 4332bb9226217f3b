// The undo journal and the side files beside an image, through the kessa program itself:
// a journal is applied only to the image and the content it was made for, never through
// a planted file, and undo takes back exactly one edit.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <functional>

#include "disc/journal/undo_journal.h"
#include "kessa/tests/run_kessa.h"
#include "toolkit/file.h"
#include "toolkit/testing/temp_dir.h"

namespace kessa {
namespace {

using testing::ProgramRun;
using testing::RunProgram;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

constexpr std::size_t kSector = 2352;
constexpr std::size_t kSectors = 40;

std::string Text(const fs::path& path) { return toolkit::PathText(path); }

Bytes ReadAll(const fs::path& path) {
  std::error_code missing;
  Bytes bytes(static_cast<std::size_t>(fs::file_size(path, missing)));
  if (missing) return {};
  std::ifstream(path, std::ios::binary).read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

void Save(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()),
                                                               static_cast<std::streamsize>(bytes.size()));
}

// Writes bytes into an existing file in place, as another program would.
void Overwrite(const fs::path& path, std::size_t offset, const Bytes& bytes) {
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(static_cast<std::streamoff>(offset));
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes Pattern(std::size_t size, unsigned seed) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 31 + seed * 7) % 251 + 1);
  return bytes;
}

// A small raw Mode 2 image: every sector starts with the CD sync pattern and mode 2, the
// rest is a pattern of the seed.
Bytes ImageBytes(unsigned seed) {
  Bytes bytes = Pattern(kSectors * kSector, seed);
  for (std::size_t sector = 0; sector < kSectors; ++sector) {
    const std::size_t at = sector * kSector;
    bytes[at] = 0x00;
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at + 1), 10, std::uint8_t{0xFF});
    bytes[at + 11] = 0x00;
    bytes[at + 15] = 0x02;
  }
  return bytes;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class JournalSafetyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Save(a_, ImageBytes(1));
    Save(file_, Pattern(2048, 2));
  }

  // kessa disc place IMAGE LBA file --yes, which must succeed.
  void Place(const fs::path& image, int lba) {
    const ProgramRun run = RunProgram({"disc", "place", Text(image), std::to_string(lba), Text(file_), "--yes"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
  }
  ProgramRun Undo(const fs::path& image, std::vector<std::string> more = {}) {
    std::vector<std::string> args{"undo"};
    args.insert(args.end(), more.begin(), more.end());
    args.push_back(Text(image));
    return RunProgram(args);
  }

  // The journal of an edit that saved old bytes at offset and was killed while writing
  // new ones there (the image gets them when written is true).
  void Interrupted(const fs::path& image, std::size_t offset, const Bytes& fresh, bool written) {
    const Bytes before = ReadAll(image);
    auto journal = disc::UndoJournal::Open(disc::UndoJournalPath(image), {});
    ASSERT_TRUE(journal.ok());
    if (!*journal) {
      auto created = disc::UndoJournal::Create(disc::UndoJournalPath(image), {});
      ASSERT_TRUE(created.ok()) << created.error().detail;
      journal->emplace(std::move(*created));
    }
    auto file = toolkit::OpenFile(image, toolkit::FileAccess::ReadShared);
    ASSERT_TRUE(file.ok());
    auto identity = (*file)->Identity();
    ASSERT_TRUE(identity.ok());
    auto record = disc::JournalWriter::Start(**journal, "kessa disc place killed", 0, before.size(), *identity, Text(image));
    ASSERT_TRUE(record.ok());
    ASSERT_TRUE(record->SaveOldBytes(offset, std::span(before).subspan(offset, fresh.size())).ok());
    ASSERT_TRUE(record->SaveWritten(offset, fresh).ok());
    ASSERT_TRUE(record->Flush().ok());
    if (written) Overwrite(image, offset, fresh);
  }

  // A new journal of A holding one interrupted record that claims old_size and what fill
  // appends.
  void Crafted(std::uint64_t old_size, const std::function<void(disc::JournalWriter&, std::uint32_t)>& fill) {
    auto journal = disc::UndoJournal::Create(disc::UndoJournalPath(a_), {});
    ASSERT_TRUE(journal.ok());
    auto file = toolkit::OpenFile(a_, toolkit::FileAccess::ReadShared);
    ASSERT_TRUE(file.ok());
    auto record = disc::JournalWriter::Start(*journal, "crafted", 0, old_size, *(*file)->Identity(), Text(a_));
    ASSERT_TRUE(record.ok());
    fill(*record, journal->seed());
    ASSERT_TRUE(record->Flush().ok());
  }

  toolkit::testing::TempDir dir_;
  fs::path a_ = dir_ / "A.img";
  fs::path file_ = dir_ / "file.bin";
};

// 1: the journal of A is not applied to another content under A's name, nor to another
// file it is copied beside.
TEST_F(JournalSafetyTest, AJournalIsAppliedOnlyToTheContentItWasMadeFor) {
  // C exists before A's file is replaced, so it is another file whatever inodes are reused.
  const fs::path c = dir_ / "C.img";
  const Bytes c_bytes = ImageBytes(1);
  Save(c, c_bytes);
  Place(a_, 5);
  // cp B.img A.img: the same file, another content.
  const Bytes b = ImageBytes(9);
  Save(a_, b);
  ProgramRun undo = Undo(a_);
  EXPECT_EQ(undo.exit_code, 1);
  EXPECT_TRUE(Has(undo.err, "A.img.kessa-undo belongs to an earlier content of")) << undo.err;
  EXPECT_TRUE(Has(undo.err, "kessa undo --forget")) << undo.err;
  EXPECT_EQ(ReadAll(a_), b);

  // A 9-byte text file under the name (another file, put in its place).
  Save(dir_ / "text.txt", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'm', 'e', '\n'});
  fs::rename(dir_ / "text.txt", a_);
  undo = Undo(a_);
  EXPECT_EQ(undo.exit_code, 1);
  EXPECT_TRUE(Has(undo.err, "belongs to another file")) << undo.err;
  EXPECT_EQ(fs::file_size(a_), 9u);

  // The journal copied beside C.img.
  fs::copy_file(disc::UndoJournalPath(a_), disc::UndoJournalPath(c));
  undo = Undo(c);
  EXPECT_EQ(undo.exit_code, 1);
  EXPECT_TRUE(Has(undo.err, "belongs to another file (it was made for " + Text(fs::canonical(dir_.path()) / "A.img")))
      << undo.err;
  EXPECT_EQ(ReadAll(c), c_bytes);
}

// Several runs of sectors that changed since are named as every list of sectors is.
TEST_F(JournalSafetyTest, UndoNamesSeveralChangedRunsAsAList) {
  Save(file_, Pattern(4 * 2048, 2));
  Place(a_, 30);  // sectors 30 to 33
  for (const std::size_t lba : {30, 31, 33}) Overwrite(a_, lba * kSector + 1000, Pattern(10, 5));
  ProgramRun undo = Undo(a_);
  EXPECT_EQ(undo.exit_code, 1);
  EXPECT_TRUE(Has(undo.err, "sectors 30-31, 33 of " + Text(a_) + " no longer hold what the edit wrote there")) << undo.err;
  undo = Undo(a_, {"--force"});
  ASSERT_EQ(undo.exit_code, 0) << undo.err;
  EXPECT_TRUE(Has(undo.err, "--force: overwrote sectors 30-31, 33,")) << undo.err;
}

// 2: an interrupted record of A's old content is not rolled back into the image that
// replaced it by the next writing command.
TEST_F(JournalSafetyTest, AnInterruptedRecordIsNotRolledBackIntoAReplacedImage) {
  Interrupted(a_, 5 * kSector + 24, Pattern(2048, 3), true);
  const Bytes b = ImageBytes(9);
  Save(a_, b);
  const ProgramRun run = RunProgram({"disc", "place", Text(a_), "20", Text(file_), "--yes"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(Has(run.err, "cannot roll back the interrupted edit 'kessa disc place killed'")) << run.err;
  EXPECT_TRUE(Has(run.err, "sector 5 of " + Text(a_) + " holds neither its old bytes nor what the edit was writing"))
      << run.err;
  EXPECT_TRUE(Has(run.err, "nothing was changed (kessa undo --forget")) << run.err;
  EXPECT_EQ(ReadAll(a_), b);
}

// 3: undo refuses where another program wrote since, naming the sectors; --force
// overwrites them and says so.
TEST_F(JournalSafetyTest, UndoRefusesWhereAnotherProgramWroteSinceAndForceSaysWhatItOverwrites) {
  const Bytes before = ReadAll(a_);
  Place(a_, 5);
  Place(a_, 30);
  Overwrite(a_, 30 * kSector + 1000, Pattern(10, 4));  // as dd or another patcher would
  const Bytes changed = ReadAll(a_);
  ProgramRun undo = Undo(a_);
  EXPECT_EQ(undo.exit_code, 1);
  EXPECT_TRUE(Has(undo.err, "sector 30 of")) << undo.err;
  EXPECT_TRUE(Has(undo.err, "no longer holds what the edit wrote there")) << undo.err;
  EXPECT_TRUE(Has(undo.err, "--force")) << undo.err;
  EXPECT_EQ(ReadAll(a_), changed);

  undo = Undo(a_, {"--force"});
  ASSERT_EQ(undo.exit_code, 0) << undo.err;
  EXPECT_TRUE(Has(undo.err, "--force: overwrote sector 30,")) << undo.err;
  Bytes expected = before;
  const Bytes placed = ReadAll(a_);
  std::copy(placed.begin() + 5 * kSector, placed.begin() + 6 * kSector, expected.begin() + 5 * kSector);
  EXPECT_EQ(placed, expected) << "only the edit of sector 5 remains";
  ASSERT_EQ(Undo(a_).exit_code, 0);
  EXPECT_EQ(ReadAll(a_), before);
}

// 4: one undo after an interrupted edit takes back that edit alone.
TEST_F(JournalSafetyTest, OneUndoAfterAnInterruptedEditTakesBackThatEditAlone) {
  const Bytes before = ReadAll(a_);
  Place(a_, 5);
  const Bytes placed = ReadAll(a_);
  Interrupted(a_, 12 * kSector + 24, Pattern(1000, 5), true);
  ProgramRun undo = Undo(a_);
  ASSERT_EQ(undo.exit_code, 0) << undo.err;
  EXPECT_TRUE(Has(undo.err, "rolled back the interrupted edit 'kessa disc place killed'")) << undo.err;
  EXPECT_EQ(ReadAll(a_), placed);
  undo = Undo(a_);
  ASSERT_EQ(undo.exit_code, 0) << undo.err;
  EXPECT_EQ(ReadAll(a_), before);
  EXPECT_EQ(Undo(a_).exit_code, 1);
}

// 5: a link or a second name planted as a side file is refused and its target untouched,
// even by an edit that is refused for another reason.
TEST_F(JournalSafetyTest, PlantedSideFilesAreRefusedAndTheirTargetsUntouched) {
  const fs::path victim = dir_ / "victim.txt";
  const Bytes precious = Pattern(5000, 6);
  const Bytes image = ReadAll(a_);
  struct Case {
    const char* name;
    fs::path planted;
    bool hard_link;
    std::vector<std::string> args;
    fs::path stdin_path = "/dev/null";
    bool named = true;  // the refusal names the planted file
  };
  const fs::path b = dir_ / "B.img";
  Save(b, ImageBytes(8));
  const fs::path out = dir_ / "out.ppf";
  const std::vector<Case> cases{
      {"journal link", disc::UndoJournalPath(a_), false, {"disc", "place", Text(a_), "5", Text(file_), "--yes"}},
      {"journal hard link", disc::UndoJournalPath(a_), true, {"disc", "place", Text(a_), "5", Text(file_), "--yes"}},
      {"refused edit", disc::UndoJournalPath(a_), false, {"disc", "place", Text(a_), "5", Text(file_)}, "/dev/null", false},
      {"spool link", dir_ / "A.img.kessa-input", false, {"disc", "place", Text(a_), "5", "-", "--yes"}, file_},
      {"staging link", dir_ / "out.ppf.kessa-new", false, {"patch", "make", Text(a_), Text(b), "-o", Text(out)}},
  };
  for (const Case& c : cases) {
    Save(victim, precious);
    Save(a_, image);
    fs::remove(out);
    if (c.hard_link) {
      fs::create_hard_link(victim, c.planted);
    } else {
      fs::create_symlink(victim, c.planted);
    }
    const ProgramRun run = RunProgram(c.args, {c.stdin_path, std::nullopt});
    EXPECT_EQ(run.exit_code, 1) << c.name << ": " << run.err;
    if (c.named) {
      EXPECT_TRUE(Has(run.err, Text(c.planted))) << c.name << ": " << run.err;
    }
    EXPECT_EQ(ReadAll(victim), precious) << c.name;
    EXPECT_EQ(ReadAll(a_), image) << c.name;
    EXPECT_FALSE(fs::is_symlink(out)) << c.name;
    fs::remove(c.planted);
  }
}

// 6: a journal kessa did not write, or one that asks for more than its image, changes
// nothing: the old format's 43-byte unfinished record, and records whose sizes lie.
TEST_F(JournalSafetyTest, ACraftedJournalChangesNothing) {
  const Bytes image = ReadAll(a_);
  // An unfinished record of the old format with an old size of 0.
  Bytes old_format{'K', 'S', 'U', 'N', 'D', 'O', '\r', '\n', 1, 0, 0, 0};
  old_format.resize(43, 0);
  Save(disc::UndoJournalPath(a_), old_format);
  ProgramRun run = RunProgram({"disc", "place", Text(a_), "5", Text(file_), "--yes"});
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_TRUE(Has(run.err, "was written by another version of kessa")) << run.err;
  EXPECT_EQ(ReadAll(a_), image);
  run = Undo(a_);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(ReadAll(a_), image);
  ASSERT_EQ(Undo(a_, {"--forget"}).exit_code, 0);

  // An interrupted record that claims a written range of 1 TiB.
  Crafted(image.size(), [](disc::JournalWriter& record, std::uint32_t seed) {
    Bytes entries;
    disc::JournalWriter::EncodeWrittenChecksums(seed, 0, std::uint64_t{1} << 40, {}, entries);
    ASSERT_TRUE(record.AppendEntries(entries).ok());
  });
  run = RunProgram({"disc", "place", Text(a_), "5", Text(file_), "--yes"});
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_TRUE(Has(run.err, "damaged")) << run.err;
  EXPECT_EQ(ReadAll(a_), image);
  ASSERT_EQ(Undo(a_, {"--forget"}).exit_code, 0);

  // An interrupted record whose image was 2^43 bytes before.
  Crafted(std::uint64_t{1} << 43, [](disc::JournalWriter& record, std::uint32_t) {
    ASSERT_TRUE(record.SaveWritten(100, Pattern(10, 7)).ok());
  });
  run = RunProgram({"disc", "place", Text(a_), "5", Text(file_), "--yes"});
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_TRUE(Has(run.err, "belongs to an earlier content")) << run.err;
  EXPECT_EQ(ReadAll(a_), image);
}

// 8: an image edited through a link and through its own name has one journal, and
// undoing through either name goes back edit by edit.
TEST_F(JournalSafetyTest, AnImageReachedThroughALinkHasOneJournal) {
  const Bytes before = ReadAll(a_);
  const fs::path link = dir_ / "link.img";
  fs::create_symlink(a_, link);
  Place(link, 5);
  const Bytes first = ReadAll(a_);
  Place(a_, 30);
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "link.img.kessa-undo")));
  ASSERT_EQ(Undo(link).exit_code, 0);
  EXPECT_EQ(ReadAll(a_), first);
  ASSERT_EQ(Undo(a_).exit_code, 0);
  EXPECT_EQ(ReadAll(a_), before);
  EXPECT_EQ(Undo(link).exit_code, 1);
}

// --no-undo saves nothing, and drops a journal already there rather than leave records
// that no longer tell the image's history; every writing command's help states the cost.
TEST_F(JournalSafetyTest, NoUndoSavesNothingAndDropsAnOlderJournal) {
  ProgramRun run = RunProgram({"disc", "place", Text(a_), "5", Text(file_), "--yes", "--no-undo"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_FALSE(fs::exists(disc::UndoJournalPath(a_)));
  Place(a_, 10);
  ASSERT_TRUE(fs::exists(disc::UndoJournalPath(a_)));
  run = RunProgram({"disc", "place", Text(a_), "20", Text(file_), "--yes", "--no-undo"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(Has(run.err, "(--no-undo): the earlier edits can no longer be undone")) << run.err;
  EXPECT_FALSE(fs::exists(disc::UndoJournalPath(a_)));
  EXPECT_TRUE(Has(Undo(a_).err, "nothing to undo"));
  for (const std::vector<std::string>& help : {std::vector<std::string>{"disc", "--help"}, {"disc", "fix", "--help"},
                                               {"iso", "--help"}, {"entd", "--help"}, {"sprite", "--help"},
                                               {"patch", "--help"}}) {
    const ProgramRun shown = RunProgram(help);
    EXPECT_TRUE(Has(shown.out, "--no-undo  save nothing for kessa undo")) << help[0] << ": " << shown.out;
    EXPECT_TRUE(Has(shown.out, "as much free disk as the data overwritten")) << help[0];
  }
}

}  // namespace
}  // namespace kessa
