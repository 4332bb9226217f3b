// The opener over small hand-built volumes: the same user data through a raw image, a
// cue sheet's data track anywhere in its file and an ISO image; the refusals by kind.
#include "disc/opener/image_opener.h"

#include "disc/opener/image_kind.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "demo/hand_built_volume.h"
#include "disc/opener/track_window.h"
#include "toolkit/testing/temp_dir.h"

namespace disc {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint32_t kSectors = 40;
constexpr std::size_t kRaw = RawSectorLayout::kSectorBytes;
constexpr std::size_t kUser = RawSectorLayout::kUserDataBytes;

// A failed ASSERT leaves only this helper; the test that called it goes on.
void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
  ASSERT_TRUE(toolkit::WriteWholeFile(path, bytes).ok());
}
void WriteText(const std::filesystem::path& path, const std::string& text) {
  WriteBytes(path, Bytes(text.begin(), text.end()));
}

// Builds one small volume in two forms before each test: raw_ with whole 2352-byte sectors and
// iso_ with their user data alone. Each test writes what it needs of them into a temporary folder
// of its own.
class ImageOpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    demo::iso::HandBuiltVolume volume(kSectors);
    const demo::iso::PathTableEntry root[] = {{std::string(demo::iso::kSelfIdentifier), 22, 1}};
    volume.AddFrame(root);
    // Sector 30 lies within the sectors 16 to 31 that UserData compares, so a known pattern is
    // part of each comparison.
    Bytes marker(kUser, 0x5A);
    volume.Put(30, marker);
    raw_ = volume.RawImage();
    // The user data alone, 2048 bytes a sector, as an ISO image holds it.
    iso_.resize(kSectors * kUser);
    for (std::uint32_t s = 0; s < kSectors; ++s) {
      // User data begins 24 bytes into a raw sector, after 12 of sync, 4 of header and 8 of
      // subheader. Sector 16 is copied from byte 37,656 of raw_ to byte 32,768 of iso_.
      std::copy_n(raw_.begin() + static_cast<std::ptrdiff_t>(s * kRaw + 24), kUser,
                  iso_.begin() + static_cast<std::ptrdiff_t>(s * kUser));
    }
  }

  // The user data of sectors 16 to 31 as the opener reads it from path.
  Bytes UserData(const std::filesystem::path& path) {
    auto image = OpenImageArgument(path, ImageAccess::kRead, ImageNeed::kUserData);
    EXPECT_TRUE(image.ok()) << (image.ok() ? "" : image.error().detail);
    // An empty result differs from Expected(), so a failed open fails the comparison too without
    // touching a missing image.
    if (!image) return {};
    Bytes data(16 * kUser);
    EXPECT_TRUE(ReadUserData(*image, 16, 16, data).ok());
    return data;
  }
  // The same 16 sectors cut from iso_ directly: bytes 32,768 up to 65,536.
  Bytes Expected() const { return Bytes(iso_.begin() + 16 * kUser, iso_.begin() + 32 * kUser); }

  std::filesystem::path Path(const std::string& name) const { return dir_.path() / name; }

  toolkit::testing::TempDir dir_;
  Bytes raw_, iso_;
};

TEST_F(ImageOpenerTest, RawIsoAndCueTracksReadTheSameUserData) {
  WriteBytes(Path("raw.bin"), raw_);
  WriteBytes(Path("game.iso"), iso_);
  // The data track after an audio track of 75 sectors, with more audio after it.
  Bytes mixed((75 + kSectors + 30) * kRaw, 0x44);
  // Audio before the data is 0x33 and audio after it 0x44, so a window placed at the file's start
  // would read audio, not the volume.
  std::fill_n(mixed.begin(), 75 * kRaw, std::uint8_t{0x33});
  std::copy(raw_.begin(), raw_.end(), mixed.begin() + 75 * kRaw);
  WriteBytes(Path("mixed.bin"), mixed);
  // At 75 frames a second, track 2 starts at frame 75 and track 3's INDEX 00 at 75 + 40 = 115,
  // exactly kSectors later. Its INDEX 01 at frame 120 leaves a pregap of 5 sectors.
  WriteText(Path("mixed.cue"), "FILE mixed.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 MODE2/2352\n"
                               "INDEX 01 00:01:00\nTRACK 03 AUDIO\nINDEX 00 00:01:40\nINDEX 01 00:01:45\n");
  WriteBytes(Path("cooked.iso"), iso_);
  WriteText(Path("cooked.cue"), "FILE cooked.iso BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n");

  EXPECT_EQ(UserData(Path("raw.bin")), Expected());
  EXPECT_EQ(UserData(Path("game.iso")), Expected());
  EXPECT_EQ(UserData(Path("mixed.cue")), Expected());
  EXPECT_EQ(UserData(Path("cooked.cue")), Expected());

  auto mixed_image = OpenImageArgument(Path("mixed.cue"), ImageAccess::kRead, ImageNeed::kRawSectors);
  ASSERT_TRUE(mixed_image.ok());
  EXPECT_EQ(mixed_image->sector_count(), kSectors) << "the track ends where track 3's pregap starts";
  ASSERT_NE(mixed_image->source(), nullptr);
  ASSERT_EQ(mixed_image->source()->tracks.size(), 3u);
  EXPECT_TRUE(mixed_image->source()->tracks[1].image);
  EXPECT_EQ(mixed_image->source()->tracks[1].first_byte, 75 * kRaw);
  // This track's first byte is that of its INDEX 01, sector 120, and not of the pregap at sector
  // 115 that ends the data track.
  EXPECT_EQ(mixed_image->source()->tracks[2].first_byte, (75 + kSectors + 5) * kRaw);
  auto iso_image = OpenImageArgument(Path("game.iso"), ImageAccess::kRead, ImageNeed::kUserData);
  ASSERT_TRUE(iso_image.ok());
  EXPECT_EQ(iso_image->geometry(), kIsoGeometry);
  EXPECT_EQ(iso_image->sector_count(), kSectors);
}

// Drives TrackWindow directly over a file of 40 data sectors followed by 10 filled with 0x44,
// which must come through unchanged.
TEST_F(ImageOpenerTest, AWriteIntoATrackStopsAtTheTrackAfterIt) {
  Bytes bin((kSectors + 10) * kRaw, 0x44);
  std::copy(raw_.begin(), raw_.end(), bin.begin());
  WriteBytes(Path("two.bin"), bin);
  auto file = toolkit::OpenFile(Path("two.bin"), toolkit::FileAccess::ReadWriteImage);
  ASSERT_TRUE(file.ok());
  TrackWindow window(std::move(*file), 0, std::uint64_t{kSectors} * kRaw, "track 2 (AUDIO)");
  EXPECT_EQ(*window.Size(), kSectors * kRaw);
  Bytes read(2 * kRaw);
  EXPECT_EQ(*window.ReadAt((kSectors - 1) * kRaw, read), kRaw) << "reads end with the track";
  const Bytes one(kRaw, 0x77);
  EXPECT_TRUE(window.WriteAt((kSectors - 1) * kRaw, one).ok());
  // Starts on the track's last byte, 94,079, and runs one byte over. The whole write is refused,
  // including the byte that would fit.
  const toolkit::Status past = window.WriteAt(kSectors * kRaw - 1, Bytes{1, 2});
  ASSERT_FALSE(past.ok());
  EXPECT_NE(past.error().detail.find("would reach track 2 (AUDIO)"), std::string::npos);
  EXPECT_FALSE(window.Resize(kSectors * kRaw + kRaw).ok());
  EXPECT_TRUE(window.Resize(kSectors * kRaw).ok()) << "its own length is kept";
  std::ifstream in(Path("two.bin"), std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  const Bytes after((std::istreambuf_iterator<char>(in)), {});
  // Equal length shows the file neither grew nor was cut, and makes stepping back ten sectors from
  // the end valid.
  ASSERT_EQ(after.size(), bin.size());
  EXPECT_TRUE(std::all_of(after.end() - 10 * kRaw, after.end(), [](std::uint8_t b) { return b == 0x44; }));
}

struct Refused {
  const char* name;
  std::string file;
  Bytes content;
  ImageAccess access;
  ImageNeed need;
  const char* says;
};

TEST_F(ImageOpenerTest, EveryOtherKindIsRefusedNamingItAndTheWayOut) {
  // Written ahead of the cases because some cue sheets below refer to them, so that those are
  // refused for their own fault and not for a missing file.
  WriteBytes(Path("game.iso"), iso_);
  WriteBytes(Path("raw.bin"), raw_);
  const auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
  Bytes nrg(raw_);
  // The mark sits in the last 12 bytes, behind sectors that alone would pass for a raw image, so a
  // look at the start of the file is not enough to tell the two apart.
  for (const char c : std::string("NER5\0\0\0\0\0\0\0\x10", 12)) nrg.push_back(static_cast<std::uint8_t>(c));
  // Lengths are given where a literal holds zero bytes, which would otherwise cut it short. The
  // MDF case is 50 x 2448 = 122,400 bytes, a whole number of neither 2352-byte nor 2048-byte
  // sectors, while the zero-filled image is exactly 40 raw sectors and so gets as far as the sync
  // check.
  const std::vector<Refused> cases = {
      {"iso for raw sectors", "game.iso", iso_, ImageAccess::kRead, ImageNeed::kRawSectors,
       "game.iso is a 2048-byte ISO image, not a raw CD image ("},
      {"iso for writing", "game.iso", iso_, ImageAccess::kWrite, ImageNeed::kRawSectors,
       "game.iso is a 2048-byte ISO image, not a raw CD image ("},
      {"chd", "g.chd", text(std::string("MComprHD\0\0\0\x7c", 12) + std::string(3000, 'z')), ImageAccess::kRead,
       ImageNeed::kUserData, "chdman extractcd"},
      {"ecm", "g.bin.ecm", text(std::string("ECM\0", 4) + std::string(3000, 'z')), ImageAccess::kRead,
       ImageNeed::kUserData, "is an ECM image"},
      {"nrg", "g.nrg", nrg, ImageAccess::kRead, ImageNeed::kUserData, "is an NRG image (Nero)"},
      {"mds", "g.mds", text("MEDIA DESCRIPTOR\x01\x05" + std::string(500, 'z')), ImageAccess::kRead,
       ImageNeed::kUserData, "is an MDS descriptor"},
      {"mdf of another layout", "g.mdf", Bytes(50 * 2448, 0x21), ImageAccess::kRead, ImageNeed::kUserData,
       "is an MDF image"},
      {"too small", "tiny.img", Bytes(100, 0), ImageAccess::kRead, ImageNeed::kUserData,
       "tiny.img is not a disc image: it is too small (100 bytes"},
      {"no sync at sector 16", "zeros.img", Bytes(40 * kRaw, 0), ImageAccess::kWrite, ImageNeed::kRawSectors,
       "zeros.img is not a disc image: there is no CD sync pattern at sector 16"},
      {"bad cue", "bad.cue", text("FILE raw.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:99:00\n"),
       ImageAccess::kRead, ImageNeed::kUserData, "bad.cue is not a valid cue sheet: line 3"},
      {"cue leading out", "out.cue", text("FILE ../raw.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"),
       ImageAccess::kRead, ImageNeed::kUserData, "must lie beside it"},
      {"cue of a missing file", "gone.cue", text("FILE gone.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"),
       ImageAccess::kRead, ImageNeed::kUserData, "gone.bin is missing"},
      {"cue of audio only", "audio.cue", text("FILE raw.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"),
       ImageAccess::kRead, ImageNeed::kUserData, "lists no data track"},
      {"cue of 2336-byte sectors", "xa.cue", text("FILE raw.bin BINARY\nTRACK 01 MODE2/2336\nINDEX 01 00:00:00\n"),
       ImageAccess::kRead, ImageNeed::kUserData, "is MODE2/2336, not raw 2352-byte sectors"},
      {"cue whose track is no raw data", "lie.cue", text("FILE game.iso BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"),
       ImageAccess::kRead, ImageNeed::kUserData, "says track 1 is MODE2/2352, but it holds"},
  };
  for (const Refused& c : cases) {
    // Files stay in the folder after the loop: the checks below it open zeros.img and g.chd again.
    WriteBytes(Path(c.file), c.content);
    auto image = OpenImageArgument(Path(c.file), c.access, c.need);
    ASSERT_FALSE(image.ok()) << c.name;
    EXPECT_NE(image.error().detail.find(c.says), std::string::npos) << c.name << ": " << image.error().detail;
  }
  // The user who knows better opens a file without sync patterns as raw sectors, but
  // never a file of another format.
  EXPECT_TRUE(OpenImageArgument(Path("zeros.img"), ImageAccess::kRead, ImageNeed::kUserData, {},
                                ImageTrust::kUserVouches)
                  .ok());
  EXPECT_FALSE(OpenImageArgument(Path("g.chd"), ImageAccess::kRead, ImageNeed::kUserData, {},
                                 ImageTrust::kUserVouches)
                   .ok());
}

// A file of the game's size whose first bytes are given (zero after them), counting the
// reads made of it.
class CountingFile final : public toolkit::File {
 public:
  CountingFile(Bytes head, std::uint64_t size) : head_(std::move(head)), size_(size) {}
  toolkit::Result<std::uint64_t> Size() override { return size_; }
  toolkit::Result<std::size_t> ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    // Counted before the end check, so a read past the end costs one too.
    ++reads;
    if (offset >= size_) return std::size_t{0};
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), size_ - offset));
    // With a head of 8 bytes, a read of 4 at offset 6 gives bytes 6 and 7 of the head and then two
    // zeros.
    for (std::size_t i = 0; i < count; ++i) into[i] = offset + i < head_.size() ? head_[offset + i] : 0;
    bytes_read += count;
    return count;
  }
  toolkit::Status WriteAt(std::uint64_t, std::span<const std::uint8_t>) override { return toolkit::Ok(); }
  toolkit::Status Flush() override { return toolkit::Ok(); }

  std::size_t reads = 0;
  std::uint64_t bytes_read = 0;

 private:
  Bytes head_;
  std::uint64_t size_;
};

TEST_F(ImageOpenerTest, RecognisingAnImageReadsAFewSectorsWhateverItsSize) {
  constexpr std::uint64_t kGameBytes = kGameImageBytes;
  // The ISO entry turns the raw size into whole sectors before multiplying, so it has as many
  // sectors of 2048 bytes as the raw one has of 2352.
  const std::vector<std::pair<const char*, CountingFile>> files = {
      {"raw", CountingFile(raw_, kGameBytes)},
      {"iso", CountingFile(iso_, kGameBytes / kRaw * kUser)},
      {"zeros", CountingFile({}, kGameBytes)},
      {"chd", CountingFile(Bytes{'M', 'C', 'o', 'm', 'p', 'r', 'H', 'D'}, kGameBytes)},
  };
  // Each pair is copied: the vector is const, and ReadAt has to change the counters, which start
  // at zero for each file.
  for (auto [name, file] : files) {
    auto recognised = RecogniseImage(file, "image");
    ASSERT_TRUE(recognised.ok()) << name;
    // Four raw sectors make 9,408 bytes, a bound that does not grow with the file.
    EXPECT_LE(file.reads, 4u) << name;
    EXPECT_LE(file.bytes_read, 4 * kRaw) << name;
  }
}

}  // namespace
}  // namespace disc
