/*
 * Drives the patch command's make, apply, undo and info through its argument list and checks exit
 * codes, messages, JSON fields and the bytes left on disk. Each test builds an original and a
 * changed image or a hand-written patch, runs a command through one in-process wrapper, then reads
 * the image back, after refusals as well as successes. One fixture builds large demo images once
 * for its whole suite, so its tests work on fresh copies. The other writes small images and
 * patches byte by byte for cases that need exact layouts. A second, independent reader of the 3.0
 * layout checks that written patches do not depend on the command's own reader.
 */
#include "disc/commands/patch_command.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "demo/synthetic_image.h"
#include "disc/patch/tests/ppf_test_bytes.h"
#include "disc/journal/undo_journal.h"
#include "toolkit/file.h"
#include "toolkit/testing/json_reader.h"
#include "toolkit/testing/temp_dir.h"

namespace disc::cli {
namespace {

using namespace toolkit::cli;
using namespace disc::testing;
namespace fs = std::filesystem;

// What one command run left behind: its exit code and the full text of both output streams, kept
// apart so that a test can require a message on one and silence on the other.
struct RunResult {
  int code;
  std::string out, err;
};

// Runs the command in this process with string streams in place of the console. The exit code is
// stored in a local first because the streams may be read only after the command has finished
// writing to them.
RunResult Kessa(const Arguments& args) {
  std::ostringstream out, err;
  const int code = RunPatchCommand(args, {out, err});
  return {code, out.str(), err.str()};
}

std::string P(const fs::path& path) { return toolkit::PathText(path); }

// True when the two files hold the same bytes, compared a piece at a time.
bool SameFiles(const fs::path& a, const fs::path& b) {
  // The size check comes first so that a file which is merely the beginning of the other cannot
  // pass as equal.
  if (fs::file_size(a) != fs::file_size(b)) return false;
  std::ifstream in_a(a, std::ios::binary), in_b(b, std::ios::binary);
  std::vector<char> x(1 << 20), y(1 << 20);
  // The last piece usually comes up short, which ends the stream but still leaves its bytes in the
  // buffer. They are compared by gcount before the loop condition is tested again, so the tail is
  // not skipped.
  while (in_a && in_b) {
    in_a.read(x.data(), static_cast<std::streamsize>(x.size()));
    in_b.read(y.data(), static_cast<std::streamsize>(y.size()));
    if (in_a.gcount() != in_b.gcount() || !std::equal(x.begin(), x.begin() + in_a.gcount(), y.begin())) return false;
  }
  return true;
}

// Overwrites bytes of an image in place, or lengthens it when the offset lies past the end, as the
// growth test does. The assertions leave this helper alone on failure; the calling test goes on
// with its failure recorded.
void WriteAt(const fs::path& path, std::uint64_t offset, const Bytes& bytes) {
  auto file = toolkit::OpenFile(path, toolkit::FileAccess::ReadWriteImage);
  ASSERT_TRUE(file.ok());
  ASSERT_TRUE((*file)->WriteAt(offset, bytes).ok());
}

// How many bytes of two files of one size differ.
std::uint64_t DifferingBytes(const fs::path& a, const fs::path& b) {
  std::ifstream first(a, std::ios::binary), second(b, std::ios::binary);
  std::vector<char> x(1 << 20), y(1 << 20);
  std::uint64_t differing = 0;
  // A short final read fails the stream, so the gcount test is what lets that last piece into the
  // loop. The read after it yields 0 bytes and ends the loop.
  while (first.read(x.data(), static_cast<std::streamsize>(x.size())) || first.gcount() > 0) {
    second.read(y.data(), first.gcount());
    // Equal pieces are skipped whole, and only a piece known to differ is counted byte by byte.
    // The images are over 140 million bytes and differ in a few thousand, so nearly all pieces
    // take this way out.
    if (std::equal(x.begin(), x.begin() + first.gcount(), y.begin())) continue;
    for (std::streamsize i = 0; i < first.gcount(); ++i) differing += x[i] != y[i] ? 1 : 0;
  }
  return differing;
}

// The demo image, a copy of it changed in scattered places, and a demo image of another size.
class PatchDemoTest : public ::testing::Test {
 protected:
  // Builds the shared images once, since each is 60513 or 60514 sectors of 2352 bytes. Tests must
  // treat these three files as read-only and write to a copy from Fresh, or they would change what
  // later tests compare against.
  static void SetUpTestSuite() {
    dir_ = new toolkit::testing::TempDir;
    ASSERT_TRUE(demo::WriteSyntheticImage(*dir_ / "orig.img", {demo::kMinimumSectorCount}).ok());
    ASSERT_TRUE(demo::WriteSyntheticImage(*dir_ / "other.img", {demo::kMinimumSectorCount + 1}).ok());
    fs::copy_file(*dir_ / "orig.img", *dir_ / "mod.img");
    const fs::path mod = *dir_ / "mod.img";
    // 24 + 3000 = 3024, so this runs 672 bytes into sector 101.
    WriteAt(mod, 100 * 2352 + 24, Bytes(3000, 0x5A));  // user data over a sector boundary
    // 2100 + 600 = 2700, so the last 348 bytes fall in sector 501.
    WriteAt(mod, 500 * 2352 + 2100, Bytes(600, 0xC3));  // a tail and the next header
    // Three small edits far apart, each inside one sector. The zeros in the middle may match what
    // the image already holds, so the count of bytes written and the count of bytes that differ
    // need not agree.
    for (std::uint64_t lba : {1000u, 20000u, 60400u}) WriteAt(mod, lba * 2352 + 30, {0x11, 0x00, 0x00, 0x22});
    // The very last byte of the image, so that an edit touching the end without growing it is
    // covered too. It gives the sixth and last sector range, 60512.
    WriteAt(mod, fs::file_size(mod) - 1, {0x99});
  }
  static void TearDownTestSuite() { delete dir_; }

  // Gives a test its own writable copy of a shared image. Asking for the same name again discards
  // the earlier copy, which lets a loop start each pass from unpatched bytes.
  fs::path Fresh(const std::string& name, const std::string& from = "orig.img") {
    // Removed first: MinGW's copy_file does not overwrite.
    fs::remove(*dir_ / name);
    fs::copy_file(*dir_ / from, *dir_ / name);
    return *dir_ / name;
  }
  static fs::path At(const std::string& name) { return *dir_ / name; }

  static toolkit::testing::TempDir* dir_;
};
// Null until SetUpTestSuite runs. It is a static pointer because the directory must outlive the
// fixture object that each test gets for itself.
toolkit::testing::TempDir* PatchDemoTest::dir_ = nullptr;

// Takes one patch through its whole life, once without undo data and once with it. The steps
// depend on their order: info must see the patched image to report it as applied, and the second
// apply and the undo both start from that state.
TEST_F(PatchDemoTest, MakeApplyAndUndoGiveTheImagesBackByteForByte) {
  for (bool undo : {false, true}) {
    SCOPED_TRACE(undo ? "with undo" : "without undo");
    const fs::path patch = At(undo ? "undo.ppf" : "plain.ppf");
    Arguments make{"make", P(At("orig.img")), P(At("mod.img")), "-o", P(patch), "--description", "demo edit"};
    if (undo) make.push_back("--undo");
    const RunResult made = Kessa(make);
    ASSERT_EQ(made.code, kExitOk) << made.err;
    // The size reported by make must be the size of the file really on disk.
    EXPECT_NE(made.out.find(std::to_string(fs::file_size(patch)) + " bytes"), std::string::npos) << made.out;

    const fs::path image = Fresh("work.img");
    const RunResult applied = Kessa({"apply", P(image), P(patch)});
    ASSERT_EQ(applied.code, kExitOk) << applied.err;
    EXPECT_TRUE(SameFiles(image, At("mod.img")));

    const RunResult info = Kessa({"info", P(patch), "--json", "--image", P(image)});
    ASSERT_EQ(info.code, kExitOk) << info.err;
    const auto json = toolkit::testing::ParseJson(info.out);
    ASSERT_TRUE(json.has_value()) << info.out;
    EXPECT_EQ((*json)["image"]["state"].string(), "applied");
    EXPECT_EQ((*json)["description"].string(), "demo edit");
    EXPECT_EQ((*json)["undo"].boolean(), undo);
    EXPECT_EQ((*json)["version"].string(), "3.0");
    EXPECT_TRUE((*json)["validation"].boolean());
    // Without undo data only the bytes written are known: the 3000 + 600 + 3 x 4 + 1 the
    // fixture wrote. With it, the bytes that differ between the two images.
    EXPECT_EQ((*json)["bytesChanged"].number(),
              undo ? static_cast<double>(DifferingBytes(At("orig.img"), At("mod.img"))) : 3000 + 600 + 12 + 1);
    // The first sectors touched: 100-101, 500-501, 1000.
    const auto& ranges = (*json)["sectorRanges"];
    // Six ranges come from seven writes less one: sectors 100-101, 500-501, 1000, 20000, 60400 and
    // 60512. A write that crosses a boundary is one range of two sectors.
    ASSERT_EQ(ranges.array().size(), 6u);
    EXPECT_EQ(ranges[0][0].number(), 100);
    EXPECT_EQ(ranges[0][1].number(), 101);
    EXPECT_EQ(ranges[1][0].number(), 500);
    EXPECT_EQ(ranges[1][1].number(), 501);
    EXPECT_EQ(ranges[2][0].number(), 1000);
    EXPECT_EQ(ranges[5][0].number(), demo::kMinimumSectorCount - 1);
    EXPECT_NE(Kessa({"info", P(patch), "--image", P(At("orig.img"))}).out.find("the patch applies"), std::string::npos);

    // Applying a patch twice counts as success, not as an error, and the message tells the user
    // that there was nothing to do.
    const RunResult twice = Kessa({"apply", P(image), P(patch)});
    EXPECT_EQ(twice.code, kExitOk);
    EXPECT_NE(twice.out.find("already holds every byte"), std::string::npos) << twice.out;

    // Undo is tried in both passes. Without undo data it must fail and leave the patched bytes
    // standing, since the old ones are not in the patch.
    const RunResult undone = Kessa({"undo", P(image), P(patch)});
    if (undo) {
      ASSERT_EQ(undone.code, kExitOk) << undone.err;
      EXPECT_TRUE(SameFiles(image, At("orig.img")));
      // Undone already: the image no longer holds the patch's bytes.
      EXPECT_EQ(Kessa({"undo", P(image), P(patch)}).code, kExitFailed);
      EXPECT_TRUE(SameFiles(image, At("orig.img")));
    } else {
      EXPECT_EQ(undone.code, kExitFailed);
      EXPECT_NE(undone.err.find("no undo data"), std::string::npos) << undone.err;
      EXPECT_TRUE(SameFiles(image, At("mod.img")));
    }
  }
}

// Covers the runs of apply that must not write: a refusal for the wrong image, and a dry run on
// the right one. Each image is compared with its source afterwards, because an exit code alone
// would not show a stray write.
TEST_F(PatchDemoTest, APatchForAnotherImageIsRefusedAndChangesNothing) {
  const fs::path patch = At("for-orig.ppf");
  ASSERT_EQ(Kessa({"make", P(At("orig.img")), P(At("mod.img")), "-o", P(patch)}).code, kExitOk);
  const fs::path other = Fresh("other-work.img", "other.img");
  const RunResult refused = Kessa({"apply", P(other), P(patch)});
  EXPECT_EQ(refused.code, kExitFailed);
  EXPECT_NE(refused.err.find("this patch was made for another image"), std::string::npos) << refused.err;
  EXPECT_TRUE(SameFiles(other, At("other.img")));
  EXPECT_NE(Kessa({"info", P(patch), "--image", P(other)}).out.find("does not apply"), std::string::npos);

  const fs::path image = Fresh("dry.img");
  const RunResult dry = Kessa({"apply", P(image), P(patch), "--dry-run"});
  EXPECT_EQ(dry.code, kExitOk) << dry.err;
  EXPECT_NE(dry.out.find("would apply"), std::string::npos) << dry.out;
  const RunResult dry_json = Kessa({"apply", P(image), P(patch), "--dry-run", "--json"});
  EXPECT_EQ(dry_json.code, kExitOk) << dry_json.err;
  const auto json = toolkit::testing::ParseJson(dry_json.out);
  ASSERT_TRUE(json.has_value()) << dry_json.out;
  EXPECT_EQ((*json)["sizeBefore"].number(), static_cast<double>(fs::file_size(image)));
  EXPECT_EQ((*json)["sizeAfter"].number(), static_cast<double>(fs::file_size(image)));
  // The patch was made without --undo, so this is the count of bytes written: 3000 + 600 + 12 + 1
  // = 3613.
  EXPECT_EQ((*json)["bytesChanged"].number(), 3000 + 600 + 12 + 1);
  EXPECT_TRUE(SameFiles(image, At("orig.img")));

  // The same patch written to standard output.
  const RunResult to_stdout = Kessa({"make", P(At("orig.img")), P(At("mod.img")), "-o", "-"});
  ASSERT_EQ(to_stdout.code, kExitOk) << to_stdout.err;
  const Bytes file = *toolkit::ReadWholeFile(patch);
  // The standard output must carry the patch and nothing else, as a stray status line would become
  // part of the patch. Equality with the earlier file also shows that the same inputs give the
  // same bytes.
  EXPECT_EQ(Bytes(to_stdout.out.begin(), to_stdout.out.end()), file);
}

TEST_F(PatchDemoTest, GrowthIsRecordedOnlyWhenAllowed) {
  const fs::path longer = Fresh("longer.img", "mod.img");
  // One byte written 2351 bytes past the old end makes the file exactly 2352 bytes longer, one
  // whole sector.
  WriteAt(longer, fs::file_size(longer) + 2352 - 1, {0x01});
  const RunResult refused = Kessa({"make", P(At("orig.img")), P(longer), "-o", P(At("grow.ppf"))});
  EXPECT_EQ(refused.code, kExitFailed);
  EXPECT_NE(refused.err.find("--allow-growth"), std::string::npos) << refused.err;
  // A refused make must not leave a partial or empty patch behind.
  EXPECT_FALSE(fs::exists(At("grow.ppf")));
  const RunResult made = Kessa({"make", P(At("orig.img")), P(longer), "-o", P(At("grow.ppf")), "--allow-growth"});
  ASSERT_EQ(made.code, kExitOk) << made.err;
  EXPECT_NE(made.out.find("2352 bytes longer"), std::string::npos) << made.out;
  const fs::path image = Fresh("grow.img");
  // Growing the image takes --yes, as with every other write.
  const RunResult asked = Kessa({"apply", P(image), P(At("grow.ppf"))});
  EXPECT_EQ(asked.code, kExitFailed);
  EXPECT_NE(asked.err.find("grows the image from 60513 to 60514 sectors (by 1 sector, 2352 bytes); nothing written (pass --yes"),
            std::string::npos) << asked.err;
  EXPECT_TRUE(SameFiles(image, At("orig.img")));
  const RunResult applied = Kessa({"apply", P(image), P(At("grow.ppf")), "--yes"});
  ASSERT_EQ(applied.code, kExitOk) << applied.err;
  EXPECT_NE(applied.out.find("grows from"), std::string::npos) << applied.out;
  EXPECT_TRUE(SameFiles(image, longer));
}

// Small images for hand-written patches.
class PatchCommandTest : public ::testing::Test {
 protected:
  // Writes bytes under a name in the test's directory and returns the path, replacing what an
  // earlier call wrote there. It uses EXPECT because ASSERT needs a function that returns void.
  fs::path Image(const std::string& name, const Bytes& bytes) {
    EXPECT_TRUE(toolkit::WriteWholeFile(dir_ / name, bytes).ok());
    return dir_ / name;
  }
  fs::path Patch(const std::string& name, const Bytes& bytes) { return Image(name, bytes); }
  // The published example: one record with undo data.
  fs::path ExamplePatch(const std::string& name) {
    // The null pointer leaves out the validation block and the final true announces undo data, so
    // the record below must carry both the new and the old bytes. The 8 is the width of a 3.0
    // record's offset; 2.0 records use 4.
    Bytes file = Ppf3Header("example", 0, nullptr, true);
    PutRecord(file, kExampleOffset, 8, kExampleBytes, kExampleUndo);
    return Patch(name, file);
  }
  Bytes Content(const fs::path& path) { return *toolkit::ReadWholeFile(path); }

  toolkit::testing::TempDir dir_;
};

TEST_F(PatchCommandTest, ThePublishedExampleAppliesAndUndoes) {
  // The fill matters: 0x0A is what the example's undo bytes expect to find, so undo has to give
  // back this same buffer. The length, 1441792 bytes, reaches past the record at 0x15F9D0, which
  // is byte 784 of sector 612.
  const Bytes blank(0x160000, 0x0A);
  const fs::path image = Image("example.img", blank);
  const fs::path patch = ExamplePatch("example.ppf");

  const RunResult info = Kessa({"info", P(patch)});
  ASSERT_EQ(info.code, kExitOk) << info.err;
  EXPECT_NE(info.out.find("records:     1\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("touches:     sector 612\n"), std::string::npos) << info.out;  // 0x15F9D0 / 2352

  ASSERT_EQ(Kessa({"apply", P(image), P(patch)}).code, kExitOk);
  Bytes expected = blank;
  std::copy(kExampleBytes.begin(), kExampleBytes.end(), expected.begin() + kExampleOffset);
  EXPECT_EQ(Content(image), expected);
  EXPECT_NE(Kessa({"info", P(patch), "--image", P(image)}).out.find("already applied"), std::string::npos);
  ASSERT_EQ(Kessa({"undo", P(image), P(patch)}).code, kExitOk);
  EXPECT_EQ(Content(image), blank);
  // A second undo finds the old bytes where the patch's should be. The refusal names the first
  // record that fails, counted from 1, with its offset and sector.
  const RunResult not_patched = Kessa({"undo", P(image), P(patch)});
  EXPECT_EQ(not_patched.code, kExitFailed);
  EXPECT_NE(not_patched.err.find("record 1 (offset 0x15F9D0, sector 612)"), std::string::npos) << not_patched.err;
  EXPECT_EQ(Content(image), blank);
}

// Patches larger than the window their records are read through, their records out of
// order: apply writes them in file order (where they overlap, the last one's bytes stay),
// undo gives back the original, and info counts them all.
TEST_F(PatchCommandTest, LargeUnsortedPatchesApplyAndUndoFromTheirFile) {
  // 3145728 bytes, enough for 12000 slots of 256 bytes, which end at 3072000.
  Bytes original(3 << 20);
  for (std::size_t i = 0; i < original.size(); ++i) original[i] = static_cast<std::uint8_t>(i * 31 + 7);
  constexpr int kRecords = 12000;
  for (const bool overlapping : {false, true}) {
    SCOPED_TRACE(overlapping ? "overlapping" : "apart");
    const fs::path image = Image("big.img", original);
    Bytes patched = original;
    Bytes file = Ppf3Header("unsorted", 0, nullptr, true);
    // A fixed seed and a simple generator make every run build the same patch, so a failure can be
    // repeated.
    std::uint32_t state = 99;
    for (int r = 0; r < kRecords; ++r) {
      state = state * 1103515245u + 12345u;
      // Between 1 and 200 bytes: never 0, which is refused as malformed, small enough for the
      // one-byte count, and less than a 256-byte slot, so that records in different slots cannot
      // touch.
      const std::size_t count = 1 + (state >> 8) % 200;
      // Apart: record r in slot r * 7919 mod kRecords of 256 bytes each, out of order.
      // Overlapping: every fourth record also lands among the first 4096 bytes.
      const std::uint64_t slot = (std::uint64_t{static_cast<unsigned>(r)} * 7919) % kRecords;
      // 7919 shares no factor with 12000, so the slots visit each place once: records 0, 1 and 2
      // go to slots 0, 7919 and 3838. In the overlapping pass records 0, 4, 8 and so on leave
      // their slot and land near the start, ending by byte 4295 at the latest.
      const std::uint64_t offset = overlapping && r % 4 == 0 ? (state >> 4) % 4096 : slot * 256;
      Bytes bytes(count);
      for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>((state >> (i % 16)) + r);
      // The undo bytes are taken from the image as patched so far, and before the copy below
      // overwrites them. Taken after it, they would merely repeat the new bytes.
      const Bytes undo(patched.begin() + static_cast<std::ptrdiff_t>(offset),
                       patched.begin() + static_cast<std::ptrdiff_t>(offset + count));
      std::copy(bytes.begin(), bytes.end(), patched.begin() + static_cast<std::ptrdiff_t>(offset));
      PutRecord(file, offset, 8, bytes, undo);
    }
    const fs::path patch = Patch("unsorted.ppf", file);
    const RunResult info = Kessa({"info", P(patch)});
    ASSERT_EQ(info.code, kExitOk) << info.err;
    EXPECT_NE(info.out.find("records:     " + std::to_string(kRecords) + "\n"), std::string::npos) << info.out;
    // Overlapping records carry undo bytes of the image as the records before them left
    // it, which the original does not hold.
    const RunResult applied = overlapping ? Kessa({"apply", P(image), P(patch), "--no-validation"})
                                          : Kessa({"apply", P(image), P(patch)});
    ASSERT_EQ(applied.code, kExitOk) << applied.err;
    // The expected image was built by copying records in the same order as they stand in the file,
    // so where two overlap this also checks that the later one wins.
    EXPECT_TRUE(Content(image) == patched);
    if (overlapping) continue;
    const RunResult undone = Kessa({"undo", P(image), P(patch)});
    ASSERT_EQ(undone.code, kExitOk) << undone.err;
    EXPECT_TRUE(Content(image) == original);
  }
}

// An interrupted edit leaves an image torn until it is rolled back: a report on it is
// refused, naming the edit and what resolves it, unless --as-is judges it as it is; the
// next writing command rolls the edit back first.
TEST_F(PatchCommandTest, ReportsOnAnImageWithAnInterruptedEditRefuseUnlessAsIs) {
  const Bytes blank(0x160000, 0x0A);
  const fs::path image = Image("torn.img", blank);
  const fs::path patch = ExamplePatch("torn.ppf");
  {
    // An edit that saved its first bytes and never wrote them.
    auto journal = UndoJournal::Create(UndoJournalPath(image), {});
    // The scope ends the journal, its writer and the open file before any command runs on the
    // image.
    ASSERT_TRUE(journal.ok());
    auto file = toolkit::OpenFile(image, toolkit::FileAccess::ReadShared);
    ASSERT_TRUE(file.ok());
    auto identity = (*file)->Identity();
    ASSERT_TRUE(identity.ok());
    // The 0 is the edit's time, shown later as 1970-01-01 00:00:00 UTC, and the size is the
    // 1441792 bytes in the message.
    auto record = JournalWriter::Start(*journal, "kessa disc place torn", 0, blank.size(), *identity, P(image));
    ASSERT_TRUE(record.ok());
    // Old bytes at offset 16 put the edit in sector 0. The journal is flushed but the edit is
    // never finished, and the image itself is not written, so it still equals blank and rolling
    // back gives blank again.
    ASSERT_TRUE(record->SaveOldBytes(16, std::span(blank).first(8)).ok());
    ASSERT_TRUE(record->SaveWritten(16, Bytes(8, 0x55)).ok());
    ASSERT_TRUE(record->Flush().ok());
  }
  // After the image's name (shown with Windows backslashes escaped).
  const std::string torn =
      "torn.img is torn: the edit 'kessa disc place torn' of 1970-01-01 00:00:00 UTC was interrupted (sector 0, "
      "size 1441792 bytes before); run kessa undo ";
  // Both commands only read the image, and each must refuse a torn one unless told otherwise.
  for (const Arguments& report : {Arguments{"apply", P(image), P(patch), "--dry-run"},
                                  Arguments{"info", P(patch), "--image", P(image)}}) {
    const RunResult refused = Kessa(report);
    EXPECT_EQ(refused.code, kExitFailed) << refused.err;
    // rfind with position 0 tests for a prefix: the message has to begin with the name of the
    // command that was run.
    EXPECT_EQ(refused.err.rfind("kessa patch " + report[0] + ": ", 0), 0u) << refused.err;
    EXPECT_NE(refused.err.find(torn), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find(" to roll the edit back, or pass --as-is to read it as it is\n"), std::string::npos)
        << refused.err;
    // Nothing may reach standard output on a refusal, or a script could take it for a report.
    EXPECT_TRUE(refused.out.empty()) << refused.out;

    // The same arguments with --as-is must succeed, with the refusal turned into a warning on the
    // error stream. The torn state stays, because a report does not roll the edit back.
    Arguments as_is = report;
    as_is.push_back("--as-is");
    const RunResult run = Kessa(as_is);
    EXPECT_EQ(run.code, kExitOk) << run.err;
    EXPECT_EQ(run.err.rfind("kessa patch " + report[0] + ": warning: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("torn.img is torn: the edit 'kessa disc place torn'"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("; this report is on the image as it is\n"), std::string::npos) << run.err;
    EXPECT_EQ(Content(image), blank);
  }
  // Making a patch reads the image as well, so a torn original is refused before any output file
  // appears.
  const RunResult made = Kessa({"make", P(image), P(Image("other.img", blank)), "-o", P(dir_ / "torn-made.ppf")});
  EXPECT_EQ(made.code, kExitFailed) << made.err;
  EXPECT_NE(made.err.find(torn), std::string::npos) << made.err;
  EXPECT_FALSE(fs::exists(dir_ / "torn-made.ppf")) << "no patch of a torn image";

  // A real apply first rolls the edit back, then writes the patch in the same run, and says so on
  // the error stream.
  const RunResult applied = Kessa({"apply", P(image), P(patch)});
  ASSERT_EQ(applied.code, kExitOk) << applied.err;
  EXPECT_NE(applied.err.find("rolled back the interrupted edit 'kessa disc place torn'"), std::string::npos) << applied.err;
}

TEST_F(PatchCommandTest, MalformedPatchesAndRecordsPastTheEndAreRefusedUnchanged) {
  const Bytes original(5000, 0x33);
  const fs::path image = Image("small.img", original);
  const Bytes header = Ppf3Header("", 0, nullptr, false);
  // Appends raw record bytes to a sound header without validation or undo data. A record is 8
  // bytes of offset, lowest first, a count byte, then that many new bytes.
  auto with = [&](const Bytes& tail) {
    Bytes f = header;
    f.insert(f.end(), tail.begin(), tail.end());
    return f;
  };
  // The record itself is sound, one byte 7 at offset 1, so the changed first letter is the sole
  // reason for a refusal.
  Bytes bad_magic = with({1, 0, 0, 0, 0, 0, 0, 0, 1, 7});
  bad_magic[0] = 'Q';
  struct Case {
    const char* name;
    Bytes file;
    const char* says;
  };
  // Each case breaks one rule. The truncated record promises 4 bytes and holds 2. Bytes 0x89 0x13
  // are offset 0x1389 = 5001, which would leave a gap after the 5000-byte image.
  const Case cases[] = {
      {"bad magic", bad_magic, "not a PPF patch"},
      {"truncated record", with({1, 0, 0, 0, 0, 0, 0, 0, 4, 7, 7}), "cut off"},
      {"count 0", with({1, 0, 0, 0, 0, 0, 0, 0, 0}), "0 bytes"},
      {"offset past the end", with({0x89, 0x13, 0, 0, 0, 0, 0, 0, 1, 7}), "past the end"},  // 5001
  };
  for (const Case& c : cases) {
    const RunResult refused = Kessa({"apply", P(image), P(Patch("bad.ppf", c.file))});
    EXPECT_EQ(refused.code, kExitFailed) << c.name;
    EXPECT_NE(refused.err.find(c.says), std::string::npos) << c.name << ": " << refused.err;
    EXPECT_EQ(Content(image), original) << c.name;
  }
  // A record that continues the image at its end grows it.
  const RunResult grown =
      Kessa({"apply", P(image), P(Patch("grow.ppf", with({0x88, 0x13, 0, 0, 0, 0, 0, 0, 2, 7, 8}))), "--yes"});
  ASSERT_EQ(grown.code, kExitOk) << grown.err;
  // Offset bytes 0x88 0x13 are 5000, exactly the end, and two bytes follow, giving 5002. These
  // sizes are not whole sectors, so the message counts bytes where the demo image's growth is
  // given in sectors.
  EXPECT_NE(grown.out.find("grows from 5000 to 5002 bytes"), std::string::npos) << grown.out;
  Bytes expected = original;
  expected.insert(expected.end(), {7, 8});
  EXPECT_EQ(Content(image), expected);
}

TEST_F(PatchCommandTest, TheValidationBlockAndThe20ImageSizeAreChecked) {
  Bytes original(0x9320 + 2048, 0x44);
  const Bytes block = PatternBlock(5);
  std::copy(block.begin(), block.end(), original.begin() + 0x9320);
  Bytes other_block = block;
  // A single bit in the block's last byte differs, so a check that stopped short of all 1024 bytes
  // would let this patch through.
  other_block[1023] ^= 1;
  auto v3 = [&](const Bytes& b) {
    Bytes f = Ppf3Header("", 0, &b, false);
    PutRecord(f, 16, 8, {1, 2});
    return f;
  };
  // A 2.0 patch carries the image size as 4 bytes ahead of the block, and its record offsets are 4
  // bytes wide. The block is the right one here, which leaves the size as the one thing that can
  // fail.
  auto v2 = [&](std::uint32_t size) {
    Bytes f = PpfStart("PPF20", 1, "");
    PutLe(f, size, 4);
    f.insert(f.end(), block.begin(), block.end());
    PutRecord(f, 16, 4, {1, 2});
    return f;
  };
  struct Case {
    const char* name;
    Bytes patch;
    bool extra_flag;  // --no-validation
    bool applies;
  };
  const auto size = static_cast<std::uint32_t>(original.size());
  const Case cases[] = {
      {"3.0 matching block", v3(block), false, true},
      {"3.0 other block", v3(other_block), false, false},
      {"3.0 other block, not validated", v3(other_block), true, true},
      {"2.0 matching size", v2(size), false, true},
      {"2.0 other size", v2(size + 1), false, false},
  };
  for (const Case& c : cases) {
    // The image is written anew for each case, as an earlier case may have patched it.
    const fs::path image = Image("v.img", original);
    Arguments args{"apply", P(image), P(Patch("v.ppf", c.patch))};
    if (c.extra_flag) args.push_back("--no-validation");
    const RunResult result = Kessa(args);
    EXPECT_EQ(result.code, c.applies ? kExitOk : kExitFailed) << c.name << ": " << result.err;
    // Byte 16 is the first byte the record writes: 1 once applied, still the fill 0x44 when
    // refused.
    EXPECT_EQ(Content(image)[16], c.applies ? 1 : 0x44) << c.name;
    if (!c.applies) {
      EXPECT_NE(result.err.find("this patch was made for another image"), std::string::npos) << c.name;
    }
  }
}

TEST_F(PatchCommandTest, AFileIdTravelsWithThePatch) {
  // 0x9320 + 1024 = 38688 bytes, just long enough to contain the validation block.
  const fs::path a = Image("a.img", Bytes(0x9320 + 1024, 0));
  Bytes changed(0x9320 + 1024, 0);
  changed[10] = 1;
  const fs::path b = Image("b.img", changed);
  // The quotes test the JSON escaping. The text's own final newline must not be doubled when the
  // line about the original is added.
  const fs::path id = Patch("id.diz", Bytes{'m', 'o', 'd', ' ', '"', '1', '"', '\n'});
  ASSERT_EQ(Kessa({"make", P(a), P(b), "-o", P(dir_ / "id.ppf"), "--file-id", P(id)}).code, kExitOk);
  const RunResult info = Kessa({"info", P(dir_ / "id.ppf"), "--json"});
  const auto json = toolkit::testing::ParseJson(info.out);
  ASSERT_TRUE(json.has_value()) << info.out;
  // The text, then the line naming the original: its size and SHA-1 (as sha1sum gives it
  // for 38,688 zero bytes).
  const std::string text = "mod \"1\"\noriginal image: 38688 bytes, SHA-1 fcabdc28a208041cf4eb9548644a75ee239abb78";
  EXPECT_EQ((*json)["fileId"].string(), text);
  const Bytes patch = Content(dir_ / "id.ppf");
  // The patch ends with the text's length as two bytes, lowest first. The text is 83 characters,
  // so they are 83 and 0.
  Bytes tail(patch.end() - 2, patch.end());
  EXPECT_EQ(tail, (Bytes{static_cast<std::uint8_t>(text.size()), 0}));
  // Without validation the patch names no image: no file id at all unless one is given.
  ASSERT_EQ(Kessa({"make", P(a), P(b), "-o", P(dir_ / "plain.ppf"), "--no-validation"}).code, kExitOk);
  const auto plain = toolkit::testing::ParseJson(Kessa({"info", P(dir_ / "plain.ppf"), "--json"}).out);
  ASSERT_TRUE(plain.has_value());
  // The field must be a JSON null, which a reader can tell from an empty text.
  EXPECT_TRUE(std::holds_alternative<std::nullptr_t>((*plain)["fileId"].value));
}

// Applies a 3.0 patch read by the published layout alone, as another applier would;
// nothing on a patch that strays from it. A file id block at the end ("@BEGIN_FILE_ID.DIZ",
// the text, "@END_FILE_ID.DIZ", the text's length as le16) is skipped.
std::optional<Bytes> ApplyByThePublishedLayout(Bytes ppf, Bytes image) {
  // Byte 5 is 2 and byte 56 is 0 in the patches this reader accepts; 60 bytes is the whole header.
  if (ppf.size() < 60 || std::string(ppf.begin(), ppf.begin() + 5) != "PPF30" || ppf[5] != 2 || ppf[56] != 0) return std::nullopt;
  const std::string end_marker = "@END_FILE_ID.DIZ", begin_marker = "@BEGIN_FILE_ID.DIZ";
  if (ppf.size() >= 60 + begin_marker.size() + end_marker.size() + 2 &&
      std::string(ppf.end() - 2 - static_cast<std::ptrdiff_t>(end_marker.size()), ppf.end() - 2) == end_marker) {
    // Finds the block from its end, as its length is stored last. For a text of 83 bytes the block
    // is 18 + 83 + 16 + 2 = 119 bytes.
    const std::size_t length = ppf[ppf.size() - 2] | std::size_t{ppf[ppf.size() - 1]} << 8;
    const std::size_t block_bytes = begin_marker.size() + length + end_marker.size() + 2;
    // Keeps the block out of the 60-byte header and the subtraction below from wrapping round.
    if (block_bytes > ppf.size() - 60) return std::nullopt;
    const std::size_t start = ppf.size() - block_bytes;
    if (std::string(ppf.begin() + static_cast<std::ptrdiff_t>(start), ppf.begin() + static_cast<std::ptrdiff_t>(start + begin_marker.size())) != begin_marker) {
      return std::nullopt;
    }
    // Cutting the block off lets the record loop run to the exact end of the data; left in place,
    // it would be read as records.
    ppf.resize(start);
  }
  const bool block = ppf[57] == 1, undo = ppf[58] == 1;
  // Records start after the header, or after the header and the 1024-byte block: 60 + 1024 = 1084.
  std::size_t at = block ? 1084 : 60;
  if (block && !std::equal(ppf.begin() + 60, ppf.begin() + 1084, image.begin() + 0x9320)) return std::nullopt;
  while (at < ppf.size()) {
    if (ppf.size() - at < 9) return std::nullopt;
    std::uint64_t offset = 0;
    // Goes from the highest byte down to build a little-endian number: 0x58 0x02 and six zeros
    // give 2, then 2 * 256 + 88 = 600.
    for (int i = 7; i >= 0; --i) offset = offset << 8 | ppf[at + static_cast<std::size_t>(i)];
    const std::size_t count = ppf[at + 8];
    at += 9;
    // With undo data each record holds its count of bytes twice. A record past the image's end is
    // refused too, so this reader does not handle patches that grow the image.
    if (count == 0 || ppf.size() - at < count * (undo ? 2 : 1) || offset + count > image.size()) return std::nullopt;
    // The old bytes follow the new ones and must match the image before the copy below replaces
    // them.
    if (undo && !std::equal(ppf.begin() + static_cast<std::ptrdiff_t>(at + count), ppf.begin() + static_cast<std::ptrdiff_t>(at + 2 * count),
                            image.begin() + static_cast<std::ptrdiff_t>(offset))) {
      return std::nullopt;
    }
    std::copy_n(ppf.begin() + static_cast<std::ptrdiff_t>(at), count, image.begin() + static_cast<std::ptrdiff_t>(offset));
    at += count * (undo ? 2 : 1);
  }
  return image;
}

TEST_F(PatchCommandTest, PatchesKeepToThePublishedLayout) {
  Bytes original(0x9320 + 4096);
  for (std::size_t i = 0; i < original.size(); ++i) original[i] = static_cast<std::uint8_t>(i * 31 + i / 256);
  Bytes modified = original;
  // Covers the first byte, neighbouring and lone changes, and one inside the validation block,
  // which must therefore hold the original's bytes and not the modified ones. The XOR guarantees
  // that each byte really changes.
  for (std::size_t i : {0u, 1u, 17u, 600u, 601u, 602u, 0x9320u + 5u}) modified[i] ^= 0xFF;
  // 700 changed bytes in a row exceed the 255 a count byte can express, so make has to split them
  // over at least three records.
  for (std::size_t i = 1000; i < 1700; ++i) modified[i] ^= 0x0F;
  const fs::path a = Image("a.img", original), b = Image("b.img", modified);
  for (bool undo : {false, true}) {
    Arguments make{"make", P(a), P(b), "-o", P(dir_ / "p.ppf"), "--description", "layout check"};
    if (undo) make.push_back("--undo");
    ASSERT_EQ(Kessa(make).code, kExitOk);
    const Bytes ppf = Content(dir_ / "p.ppf");
    // The description fills bytes 6 to 55 and is padded with spaces: 12 characters and 38 spaces
    // make 50.
    EXPECT_EQ(std::string(ppf.begin() + 6, ppf.begin() + 56), "layout check" + std::string(38, ' '));
    EXPECT_EQ(ppf[58], undo ? 1 : 0);
    const auto patched = ApplyByThePublishedLayout(ppf, original);
    ASSERT_TRUE(patched.has_value()) << (undo ? "with undo" : "without undo");
    EXPECT_EQ(*patched, modified);
  }
}

TEST_F(PatchCommandTest, UnknownOptionsAndMissingArgumentsAreUsageErrors) {
  // In turn: make without its output, apply without a patch, an option that does not exist, info
  // without a patch, and an unknown subcommand. All must give the usage code, distinct from the
  // one for a command that ran and failed.
  for (const Arguments& args : {Arguments{"make", "a", "b"}, Arguments{"apply", "a"}, Arguments{"apply", "a", "b", "--force"},
                                Arguments{"info"}, Arguments{"frobnicate"}}) {
    EXPECT_EQ(Kessa(args).code, kExitUsage) << args[0];
  }
  EXPECT_NE(Kessa({"apply", "a", "b", "--force"}).err.find("unknown option '--force'"), std::string::npos);
  // The patch never replaces one of the images.
  const Bytes image(0x9320 + 1024, 7);
  const fs::path a = Image("a.img", image), b = Image("b.img", Bytes(image.size(), 8));
  // Both inputs are tried as the output, since overwriting either would destroy an image. Their
  // contents are checked afterwards to show that the refusal comes before the output is opened for
  // writing.
  for (const fs::path& target : {a, b}) {
    EXPECT_EQ(Kessa({"make", P(a), P(b), "-o", P(target)}).code, kExitUsage);
  }
  EXPECT_EQ(Content(a), image);
  EXPECT_EQ(Content(b), Bytes(image.size(), 8));
}

}  // namespace
}  // namespace disc::cli
