/*
 * Runs the disc command inside the test process and checks its exit code, its messages and the
 * bytes it leaves on disk. The fixture gives each test a new ten-sector image and a 5000-byte
 * input file, and some tests replace these with larger ones. Tests of refused commands read the
 * image before and after, since a refusal has to leave every byte alone. Expected contents are
 * worked out from the raw sector layout, not taken from the command's own output. One plain test
 * calls MakePlacedFile directly for the rounding to whole sectors.
 */
#include "disc/commands/disc_command.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "disc/image/disc_image.h"
#include "disc/image/placed_file.h"
#include "disc/testing/open_recorder.h"
#include "toolkit/testing/temp_dir.h"

namespace disc::cli {
namespace {

using namespace toolkit::cli;
using toolkit::PathText;
using toolkit::WriteWholeFile;
using toolkit::ReadWholeFile;
namespace testing = toolkit::testing;

using Bytes = std::vector<std::uint8_t>;
// 2352 bytes. The offsets used below split a sector into 24 bytes of sync, header and subheader,
// 2048 of user data and a 280-byte tail: 24 + 2048 + 280 = 2352.
constexpr std::size_t kSector = RawSectorLayout::kSectorBytes;
// ECMA-130's sync pattern, which every raw sector starts with.
constexpr std::array<std::uint8_t, 12> kSync{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

// An image of empty sectors, the volume descriptor's sector starting with the sync pattern
// so the image is told for a raw one.
Bytes BlankImage(std::size_t sectors) {
  // Needs at least 17 sectors, because the sync pattern is copied to byte 16 * 2352 = 37632.
  Bytes image(sectors * kSector, 0);
  std::copy(kSync.begin(), kSync.end(), image.begin() + static_cast<std::ptrdiff_t>(16 * kSector));
  return image;
}

// Reads through the stream buffer, so whitespace bytes are not skipped. A file that cannot be
// opened reads as empty.
Bytes ReadBack(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

class DiscCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Ten sectors with the sync pattern, non-zero headers and tails and all-zero user data,
    // but sector 4.
    Bytes image(10 * kSector, 0);
    for (std::size_t s = 0; s < 10; ++s) {
      // Fills all 24 leading bytes first; the sync pattern then covers 12 of them and leaves 12
      // bytes of 0xA0 + s. The value differs per sector, so a header or tail taken from the wrong
      // sector shows up.
      std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(s * kSector), 24, static_cast<std::uint8_t>(0xA0 + s));
      std::copy(kSync.begin(), kSync.end(), image.begin() + static_cast<std::ptrdiff_t>(s * kSector));
      std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(s * kSector + 2072), 280, static_cast<std::uint8_t>(0xB0 + s));
    }
    // Byte 100 of sector 4's user data, the only user byte in the image that is not zero. Tests
    // use it both to recognise the sector and as data that must not be overwritten unasked.
    image[4 * kSector + 24 + 100] = 0x55;
    ASSERT_TRUE(WriteWholeFile(image_, image).ok());
    Bytes file(5000);
    // Values run from 1 to 200 and are never 0, so file bytes cannot be mistaken for zero padding.
    // The 5000 bytes take 3 sectors: two full ones and 904 bytes of a third.
    for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<std::uint8_t>(i % 200 + 1);
    ASSERT_TRUE(WriteWholeFile(file_, file).ok());
  }

  // Empties both streams first, so a test sees only what the latest run printed.
  int Run(Arguments args) {
    out_.str({});
    err_.str({});
    return RunDiscCommand(args, {out_, err_});
  }

  std::string Path(const std::filesystem::path& p) { return PathText(p); }

  // Must stay declared before the two paths, whose initialisers use it.
  testing::TempDir dir_;
  std::filesystem::path image_ = dir_ / "kessa.img";
  std::filesystem::path file_ = dir_ / "file.bin";
  std::ostringstream out_, err_;
};

TEST_F(DiscCommandTest, InfoTellsSizeSectorsAndThatItIsNotTheGameSize) {
  ASSERT_EQ(Run({"info", Path(image_)}), kExitOk) << err_.str();
  EXPECT_NE(out_.str().find("23520 bytes"), std::string::npos) << out_.str();
  // The space after 10 keeps a longer number such as 100 from matching.
  EXPECT_NE(out_.str().find("sectors:  10 "), std::string::npos) << out_.str();
  EXPECT_NE(out_.str().find("game size: no"), std::string::npos) << out_.str();
}

TEST_F(DiscCommandTest, ReadWritesTheUserDataOfTheSectors) {
  const auto out = dir_ / "read.bin";
  ASSERT_EQ(Run({"read", Path(image_), "4", "2", "-o", Path(out)}), kExitOk) << err_.str();
  const Bytes data = ReadBack(out);
  ASSERT_EQ(data.size(), 4096u);
  EXPECT_EQ(data[100], 0x55);
  // All but one of the 4096 bytes being zero shows that no header or tail byte, which the fixture
  // fills with non-zero values, slipped into the output.
  EXPECT_EQ(std::count(data.begin(), data.end(), 0), 4095);
}

TEST_F(DiscCommandTest, ReadRefusesSectorsPastTheEnd) {
  // Sector 9 exists and sector 10 does not. The whole read is refused, and not even an output file
  // with the first sector may appear.
  EXPECT_EQ(Run({"read", Path(image_), "9", "2", "-o", Path(dir_ / "x.bin")}), kExitFailed);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "x.bin"));
}

TEST_F(DiscCommandTest, PlaceInPlaceKeepsHeadersAndTails) {
  const Bytes before = ReadBack(image_);
  ASSERT_EQ(Run({"place", Path(image_), "1", Path(file_)}), kExitOk) << err_.str();
  const Bytes after = ReadBack(image_);
  ASSERT_EQ(after.size(), before.size());
  const Bytes file = ReadBack(file_);
  for (std::size_t i = 0; i < after.size(); ++i) {
    const std::size_t sector = i / kSector, within = i % kSector;
    const bool user = within >= 24 && within < 2072;
    if (user && sector >= 1 && sector <= 3) {
      // Maps an image byte to its place in the input. In sector 3, byte 928 gives 2 * 2048 + 928 -
      // 24 = 5000, the first position past the file, so zeros are expected from there to the end
      // of the user data.
      const std::size_t at = (sector - 1) * 2048 + within - 24;
      ASSERT_EQ(after[i], at < file.size() ? file[at] : 0) << "byte " << i;
    } else {
      ASSERT_EQ(after[i], before[i]) << "byte " << i;
    }
  }
}

TEST_F(DiscCommandTest, PlaceRefusesToOverwriteDataWithoutYes) {
  const Bytes before = ReadBack(image_);
  // Three sectors from 3 cover 3 to 5 and so reach the 0x55 in sector 4.
  EXPECT_EQ(Run({"place", Path(image_), "3", Path(file_)}), kExitFailed);
  EXPECT_NE(err_.str().find("hold data"), std::string::npos);
  EXPECT_EQ(ReadBack(image_), before);
  EXPECT_EQ(Run({"place", Path(image_), "3", Path(file_), "--yes"}), kExitOk) << err_.str();
  EXPECT_NE(ReadBack(image_), before);
}

TEST_F(DiscCommandTest, PlacePastTheEndAppendsAfterAZeroGap) {
  const Bytes before = ReadBack(image_);
  // 12 + 3 sectors end at 15, so the image would grow by 5 sectors, 5 * 2352 = 11760 bytes.
  // Without --yes the command only reports this; the comparison with the old bytes has to come
  // before the run that writes.
  ASSERT_EQ(Run({"place", Path(image_), "12", Path(file_)}), kExitFailed);
  EXPECT_NE(err_.str().find("grows the image from 10 to 15 sectors (by 5 sectors, 11760 bytes); nothing written"),
            std::string::npos)
      << err_.str();
  ASSERT_EQ(ReadBack(image_), before);
  ASSERT_EQ(Run({"place", Path(image_), "12", Path(file_), "--yes"}), kExitOk) << err_.str();
  const Bytes after = ReadBack(image_);
  ASSERT_EQ(after.size(), 15 * kSector);
  // Sectors 10 and 11 lie between the old end and the placed file, and are zero throughout, sync
  // pattern included.
  EXPECT_TRUE(std::all_of(after.begin() + 10 * kSector, after.begin() + 12 * kSector, [](auto b) { return b == 0; }));
  EXPECT_NE(out_.str().find("grew from 10 to 15 sectors"), std::string::npos) << out_.str();
}

TEST_F(DiscCommandTest, BadUsageChangesNothing) {
  const Bytes before = ReadBack(image_);
  // A word for a number, 2^32 as one more than 32 bits hold, missing arguments and an unknown
  // command are usage errors. The missing input file further down is a well-formed command that
  // fails, hence the other exit code.
  for (const Arguments& args : {Arguments{"place", Path(image_), "x", Path(file_)},
                                Arguments{"place", Path(image_), "4294967296", Path(file_)},
                                Arguments{"place", Path(image_)},
                                Arguments{"frobnicate"}}) {
    EXPECT_EQ(Run(args), kExitUsage) << args[0];
  }
  EXPECT_EQ(Run({"place", Path(image_), "1", Path(dir_ / "missing.bin")}), kExitFailed);
  EXPECT_EQ(ReadBack(image_), before);
}

TEST_F(DiscCommandTest, InfoAndReadWorkBesideAWriterAndOnAReadOnlyFile) {
  std::filesystem::permissions(image_, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  // The result is not asserted, since the permissions just set may refuse this open. The variable
  // has to stay in scope while the commands run, so that an opened image stays open beside them.
  auto writer = DiscImage::Open(image_);  // as root the permission does not stop it; the lock is held either way
  EXPECT_EQ(Run({"info", Path(image_)}), kExitOk) << err_.str();
  EXPECT_EQ(Run({"read", Path(image_), "4", "1", "-o", Path(dir_ / "r.bin")}), kExitOk) << err_.str();
  const Bytes read = ReadBack(dir_ / "r.bin");
  ASSERT_EQ(read.size(), 2048u);
  EXPECT_EQ(read[100], 0x55);
}

TEST_F(DiscCommandTest, ASecondWriterIsRefusedAndTheImageKeepsTheFirstWritersBytes) {
  auto writer = DiscImage::Open(image_);
  ASSERT_TRUE(writer.ok());
  const Bytes before = ReadBack(image_);
  // Sector 1 and the two after it are blank, so data in the way cannot be the reason for this
  // refusal. The first writer stays open until the test ends.
  EXPECT_EQ(Run({"place", Path(image_), "1", Path(file_)}), kExitFailed);
  EXPECT_NE(err_.str().find(Path(image_) + " is in use by another program"), std::string::npos) << err_.str();
  EXPECT_EQ(ReadBack(image_), before);
}

#ifndef _WIN32
TEST_F(DiscCommandTest, AFifoOrADirectoryIsRefusedAsTheImageWithoutWaiting) {
  const auto fifo = dir_ / "pipe.img";
  // Nothing ever opens the other end of this FIFO, so a plain blocking open for reading would hang
  // the test instead of failing it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case { std::filesystem::path image; const char* kind; };
  for (const Case& c : {Case{fifo, "is a FIFO"}, Case{dir_.path(), "is a directory"}}) {
    for (const Arguments& args : {Arguments{"info", Path(c.image)}, Arguments{"read", Path(c.image), "0", "1"},
                                  Arguments{"place", Path(c.image), "1", Path(file_)}}) {
      EXPECT_EQ(Run(args), kExitFailed) << args[0] << " " << c.kind;
      EXPECT_NE(err_.str().find(Path(c.image) + " " + c.kind), std::string::npos) << err_.str();
    }
  }
}
#endif

TEST_F(DiscCommandTest, NoSectorPastTheLastOneACdHoldsIsWritten) {
  struct Case { const char* lba; std::size_t size; int exit; const char* message; };
  // 449,850 sectors at most: the last is 449849 (99:59:74).
  for (const Case& c : {Case{"449850", 1, kExitFailed, "sector 449850 lies past the last sector a CD holds (449849"},
                        Case{"4294967295", 1, kExitFailed, "lies past the last sector a CD holds"},
                        Case{"449848", 5000, kExitFailed, "sectors 449848 to 449850 pass the last sector a CD holds"},
                        Case{"449849", 2048, kExitOk, ""}}) {
    ASSERT_TRUE(WriteWholeFile(file_, Bytes(c.size, 1)).ok());
    EXPECT_EQ(Run({"place", Path(image_), c.lba, Path(file_), "--yes"}), c.exit) << c.lba << err_.str();
    // An empty message is found at position 0, so the successful case passes this check too.
    EXPECT_NE(err_.str().find(c.message), std::string::npos) << err_.str();
  }
  EXPECT_EQ(std::filesystem::file_size(image_), 449'850u * kSector);
}

using disc::testing::OpenRecorder;

TEST_F(DiscCommandTest, ARefusedPlacementNeverOpensItsInput) {
  const Bytes before = ReadBack(image_);
  OpenRecorder recorder{file_};
  for (const char* lba : {"3", "9", "449848"}) {  // data there; growing; past the last sector
    ASSERT_TRUE(WriteWholeFile(file_, Bytes(5000, 1)).ok());
    // This test calls RunDiscCommandWith itself, so it has to clear the streams as Run does.
    // Otherwise the message of an earlier refusal would satisfy the check for a later one.
    out_.str({});
    err_.str({});
    EXPECT_EQ(RunDiscCommandWith({"place", Path(image_), lba, Path(file_)}, {out_, err_}, recorder.Opener()),
              kExitFailed) << lba;
    EXPECT_NE(err_.str().find("nothing written"), std::string::npos) << err_.str();
  }
  EXPECT_EQ(recorder.opens, 0);
  EXPECT_EQ(ReadBack(image_), before);
  // Sectors 1 to 3 are blank and inside the image, so this placement needs no --yes.
  EXPECT_EQ(RunDiscCommandWith({"place", Path(image_), "1", Path(file_)}, {out_, err_}, recorder.Opener()), kExitOk);
  EXPECT_EQ(recorder.opens, 1) << "the input is opened once, to be read";
}

// Two whole chunks of 256 sectors and part of a third, in place and over the end.
TEST_F(DiscCommandTest, APlacementLargerThanTheChunkIsWrittenWhole) {
  const Bytes file = [] {
    Bytes bytes(2 * 256 * 2048 + 3000);
    // The term i * 7 repeats every 256 bytes and would make all sectors alike; adding i / 2048
    // makes neighbouring sectors differ, so data shifted by one sector is noticed.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 2048);
    return bytes;
  }();
  ASSERT_TRUE(WriteWholeFile(file_, file).ok());
  ASSERT_TRUE(WriteWholeFile(image_, BlankImage(600)).ok());
  // The file takes 512 + 2 = 514 sectors. From 5 it ends at 519, inside the 600; from 300 it ends
  // at 814 and grows the image. The second pass works on the image the first one left, so it also
  // overwrites data.
  for (const Lba lba : {5u, 300u}) {
    ASSERT_EQ(Run({"place", Path(image_), std::to_string(lba), Path(file_), "--yes"}), kExitOk) << err_.str();
    const Bytes after = ReadBack(image_);
    ASSERT_GE(after.size(), (lba + 514) * kSector);
    for (std::size_t s = 0; s < 514; ++s) {
      const auto user = after.begin() + static_cast<std::ptrdiff_t>((lba + s) * kSector + 24);
      // The last sector holds only 3000 - 2048 = 952 bytes of the file; the rest of its user data
      // must be zero.
      const std::size_t from = s * 2048, bytes = std::min<std::size_t>(2048, file.size() - from);
      ASSERT_TRUE(std::equal(user, user + static_cast<std::ptrdiff_t>(bytes), file.begin() + static_cast<std::ptrdiff_t>(from)))
          << "sector " << lba + s;
      ASSERT_TRUE(std::all_of(user + static_cast<std::ptrdiff_t>(bytes), user + 2048, [](auto b) { return b == 0; }));
    }
  }
  EXPECT_EQ(ReadBack(image_).size(), (300 + 514) * kSector);
}

#ifndef _WIN32
TEST_F(DiscCommandTest, PipeInputIsPlacedInFull) {
  const auto fifo = dir_ / "input.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Bytes file(300'000);
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<std::uint8_t>(i % 253 + 1);
  ASSERT_TRUE(WriteWholeFile(image_, BlankImage(200)).ok());
  // Opening a FIFO blocks until the other end is opened too, so the writing side needs a thread of
  // its own.
  std::thread writer([&] {
    std::ofstream out(fifo, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  });
  // The exit code is kept and asserted only after the join: a failed ASSERT returns from the test,
  // and destroying a thread that was not joined ends the whole program.
  const int placed = Run({"place", Path(image_), "7", Path(fifo)});
  writer.join();
  ASSERT_EQ(placed, kExitOk) << err_.str();
  // 300000 / 2048 is a little over 146, so 147 sectors, the last with 300000 - 146 * 2048 = 992
  // bytes.
  EXPECT_NE(out_.str().find("wrote 300000 bytes (147 sectors) at sector 7"), std::string::npos) << out_.str();
  const Bytes after = ReadBack(image_);
  for (std::size_t s = 0; s < 147; ++s) {
    const auto user = after.begin() + static_cast<std::ptrdiff_t>((7 + s) * kSector + 24);
    const std::size_t from = s * 2048, bytes = std::min<std::size_t>(2048, file.size() - from);
    ASSERT_TRUE(std::equal(user, user + static_cast<std::ptrdiff_t>(bytes), file.begin() + static_cast<std::ptrdiff_t>(from)));
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "kessa.img.kessa-input")) << "the copy of the input is removed";
}
#endif

// More sectors than one chunk of 256 and not a multiple of it, to a file and to standard output.
TEST_F(DiscCommandTest, AReadLargerThanTheChunkCopiesEverySector) {
  Bytes image(600 * kSector);
  // Headers and tails get the pattern as well, so copying them by mistake would spoil the
  // comparison. The sync pattern is laid over sector 16 afterwards, as in BlankImage.
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 5 + i / kSector);
  std::copy(kSync.begin(), kSync.end(), image.begin() + static_cast<std::ptrdiff_t>(16 * kSector));
  ASSERT_TRUE(WriteWholeFile(image_, image).ok());
  Bytes expected;
  for (std::size_t s = 7; s < 7 + 300; ++s) {
    const auto user = image.begin() + static_cast<std::ptrdiff_t>(s * kSector + 24);
    expected.insert(expected.end(), user, user + 2048);
  }
  const auto out = dir_ / "read.bin";
  ASSERT_EQ(Run({"read", Path(image_), "7", "300", "-o", Path(out)}), kExitOk) << err_.str();
  EXPECT_EQ(ReadBack(out), expected);
  // Leaving out -o and giving it a dash must both send the data to standard output. All of that
  // output is compared, so a status line mixed into it would fail the test.
  for (const Arguments& args : {Arguments{"read", Path(image_), "7", "300"}, Arguments{"read", Path(image_), "7", "300", "-o", "-"}}) {
    ASSERT_EQ(Run(args), kExitOk) << err_.str();
    const std::string text = out_.str();
    EXPECT_EQ(Bytes(text.begin(), text.end()), expected);
  }
}

TEST(PlacedFileTest, PadsToWholeSectors) {
  struct Case { std::size_t size; std::uint32_t sectors; };
  // Sizes on both sides of a sector boundary: 2048 fits one sector, 2049 needs two, and 5000
  // rounds up to 3 * 2048 = 6144. An empty file is valid and takes no sectors.
  for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{2048, 1}, Case{2049, 2}, Case{5000, 3}}) {
    auto placed = MakePlacedFile(Bytes(c.size, 7), 100);
    ASSERT_TRUE(placed.ok());
    EXPECT_EQ(placed->sectors, c.sectors) << c.size;
    EXPECT_EQ(placed->sizeOnDisc, c.sectors * 2048) << c.size;
    EXPECT_EQ(placed->data.size(), c.sectors * 2048u) << c.size;
    // Counting the filler value shows that every file byte is there and that the padding does not
    // repeat it.
    EXPECT_EQ(std::count(placed->data.begin(), placed->data.end(), 7), static_cast<std::ptrdiff_t>(c.size));
  }
}

TEST_F(DiscCommandTest, AnEmptyFileWritesNothing) {
  const Bytes before = ReadBack(image_);
  ASSERT_TRUE(WriteWholeFile(file_, Bytes{}).ok());
  // Sector 12 lies past the end, where a file with content would need --yes to grow the image.
  // With no sectors to place the command succeeds without it, and no gap is added.
  EXPECT_EQ(Run({"place", Path(image_), "12", Path(file_)}), kExitOk) << err_.str();
  EXPECT_EQ(ReadBack(image_), before);
}

}  // namespace
}  // namespace disc::cli
