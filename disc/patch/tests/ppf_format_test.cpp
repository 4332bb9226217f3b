/*
 * Builds patch files in memory with the helpers of ppf_test_bytes.h and checks that the parser,
 * the writer and the windowed file reader agree about them. Well-formed files go through ParsePpf
 * and, where they are 3.0 files, back through EncodePpf3, which must give the same bytes. The list
 * of malformed files is used twice, once parsed from memory and once read from disk with
 * ReadPpfLayout and PpfRecordReader, so both ways must refuse a file at the same byte. The last
 * test calls the Append functions directly at the edges of what the format's fields can hold.
 */
#include "disc/patch/ppf_format.h"

#include <gtest/gtest.h>

#include <tuple>

#include "disc/patch/tests/ppf_test_bytes.h"
#include "toolkit/file.h"
#include "toolkit/testing/temp_dir.h"

namespace disc {
namespace {

using namespace disc::testing;

// One patch file and the header fields expected from parsing it. The one record of each file
// carries the bytes AA BB, and 11 22 as undo data where has_undo is set, so those are not repeated
// here.
struct HeaderCase {
  const char* name;
  Bytes file;
  PpfVersion version;
  std::string description;
  PpfImageType type;
  bool has_block;
  std::optional<std::uint32_t> image_size;
  bool has_undo;
  std::uint64_t offset;     // of the one record
};

// The header lengths differ, which moves the record: it starts at byte 56 in the 1.0 file, at 60
// in the plain 3.0 file, and at 1084 (60 + 1024) in the two files with a block. A parser that
// misjudges the header therefore also gets the record wrong.
std::vector<HeaderCase> HeaderCases() {
  const Bytes block = PatternBlock(3);
  std::vector<HeaderCase> cases;
  {
    Bytes f = PpfStart("PPF10", 0, "one oh");
    PutRecord(f, 0x12345678, 4, {0xAA, 0xBB});
    cases.push_back({"1.0", f, PpfVersion::k1, "one oh", PpfImageType::kBin, false, std::nullopt, false, 0x12345678});
  }
  {
    Bytes f = PpfStart("PPF20", 1, "two oh");
    // The 2.0 header holds the image size in 4 bytes between the description and the block, and
    // its record offsets are 4 bytes wide as well.
    PutLe(f, 541315152, 4);
    f.insert(f.end(), block.begin(), block.end());
    PutRecord(f, 0x9320, 4, {0xAA, 0xBB});
    cases.push_back({"2.0", f, PpfVersion::k2, "two oh", PpfImageType::kBin, true, 541315152u, false, 0x9320});
  }
  {
    Bytes f = Ppf3Header("three, plain", 0, nullptr, false);
    // The offset needs more than 32 bits; a reader that took only the low 4 bytes would report 2.
    PutRecord(f, 0x1'0000'0002ull, 8, {0xAA, 0xBB});
    cases.push_back({"3.0 plain", f, PpfVersion::k3, "three, plain", PpfImageType::kBin, false, std::nullopt, false,
                     0x1'0000'0002ull});
  }
  {
    Bytes f = Ppf3Header("three, validated GI with undo", 1, &block, true);
    PutRecord(f, 7, 8, {0xAA, 0xBB}, {0x11, 0x22});
    cases.push_back({"3.0 full", f, PpfVersion::k3, "three, validated GI with undo", PpfImageType::kGi, true,
                     std::nullopt, true, 7});
  }
  return cases;
}

TEST(PpfFormatTest, ReadsTheHeaderFieldsOfEachVersion) {
  for (const HeaderCase& c : HeaderCases()) {
    SCOPED_TRACE(c.name);
    auto patch = ParsePpf(c.file);
    ASSERT_TRUE(patch.ok()) << patch.error().detail;
    EXPECT_EQ(patch->version, c.version);
    EXPECT_EQ(patch->description, c.description);
    EXPECT_EQ(patch->image_type, c.type);
    EXPECT_EQ(patch->block.has_value(), c.has_block);
    if (c.has_block) {
      // The seed has to be the one HeaderCases uses for its block.
      EXPECT_EQ(*patch->block, PatternBlock(3));
    }
    EXPECT_EQ(patch->image_size, c.image_size);
    EXPECT_EQ(patch->has_undo, c.has_undo);
    EXPECT_FALSE(patch->file_id.has_value());
    ASSERT_EQ(patch->records.size(), 1u);
    EXPECT_EQ(patch->records[0].offset, c.offset);
    EXPECT_EQ(patch->records[0].bytes, (Bytes{0xAA, 0xBB}));
    EXPECT_EQ(patch->records[0].undo, c.has_undo ? (Bytes{0x11, 0x22}) : Bytes{});
  }
}

// The published example, byte by byte: a 60-byte header without block, then one record.
Bytes ExampleFile() {
  Bytes f = Ppf3Header("example", 0, nullptr, true);
  // Offset 0x15F9D0 in 8 bytes with the lowest first, count 3, three new bytes, then three undo
  // bytes: 8 + 1 + 3 + 3 = 15. The count is stored once and serves both runs of bytes.
  Bytes record{0xD0, 0xF9, 0x15, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x01, 0x02, 0x03, 0x0A, 0x0A, 0x0A};
  f.insert(f.end(), record.begin(), record.end());
  return f;
}

TEST(PpfFormatTest, ThePublishedExampleReadsAndIsWrittenByteForByte) {
  const Bytes file = ExampleFile();
  ASSERT_EQ(file.size(), 60u + 15u);
  auto patch = ParsePpf(file);
  ASSERT_TRUE(patch.ok()) << patch.error().detail;
  ASSERT_EQ(patch->records.size(), 1u);
  EXPECT_EQ(patch->records[0].offset, kExampleOffset);
  EXPECT_EQ(patch->records[0].bytes, kExampleBytes);
  EXPECT_EQ(patch->records[0].undo, kExampleUndo);
  auto written = EncodePpf3(*patch);
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(*written, file);
}

TEST(PpfFormatTest, FileIdsAreReadInBothFormsAndWrittenIn3) {
  // The text contains an '@' and a magic, so neither may be taken for the end marker or for the
  // start of something else.
  const std::string text = "line one\r\nline two: @ and PPF30";
  Bytes v3 = Ppf3Header("", 0, nullptr, false);
  PutRecord(v3, 40, 8, {1});
  PutFileId(v3, text, 2);
  Bytes v2 = PpfStart("PPF20", 1, "");
  PutLe(v2, 100000, 4);
  // Fills the block with zeros: 56 bytes of start and 4 of image size make 60, and 1024 more make
  // 1084, where the record begins.
  v2.resize(1084, 0);
  PutRecord(v2, 40, 4, {1});
  // The text's length after the end marker takes 4 bytes in the 2.0 file and 2 in the 3.0 file.
  PutFileId(v2, text, 4);
  for (const Bytes& file : {v3, v2}) {
    auto patch = ParsePpf(file);
    ASSERT_TRUE(patch.ok()) << patch.error().detail;
    ASSERT_TRUE(patch->file_id.has_value());
    EXPECT_EQ(*patch->file_id, text);
    // Exactly one record shows that the file id behind it was not read as further records.
    ASSERT_EQ(patch->records.size(), 1u);
    EXPECT_EQ(patch->records[0].offset, 40u);
  }
  // Dereferencing the parse result is allowed because the loop above has already parsed v3 with
  // success.
  auto again = EncodePpf3(*ParsePpf(v3));
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, v3);
}

// The field where is the start of the expected error text, up to and including the colon, so that
// "at byte 5:" cannot match "at byte 58:".
struct MalformedCase {
  const char* name;
  Bytes file;
  std::string where;
};

// Patches with one fault each, and where the refusal must name it.
std::vector<MalformedCase> MalformedCases() {
  Bytes v3 = Ppf3Header("", 0, nullptr, true);
  // Puts a tail straight after a 60-byte header with the undo flag set, so the first record of the
  // tail starts at byte 60 and must carry undo bytes.
  auto with = [&](const Bytes& tail) {
    Bytes f = v3;
    f.insert(f.end(), tail.begin(), tail.end());
    return f;
  };
  Bytes bad_magic = ExampleFile();
  bad_magic[3] = '4';
  Bytes bad_method = ExampleFile();
  bad_method[5] = 1;
  Bytes bad_flag = ExampleFile();
  bad_flag[58] = 2;
  Bytes cut_block = Ppf3Header("", 0, nullptr, false);
  // Sets the block flag on a header written without one. The header would then end at 1084, but
  // the file stops at 500, and the refusal names that end.
  cut_block[57] = 1;
  cut_block.resize(500);
  return {
      {"bad magic", bad_magic, "at byte 0:"},
      {"method of another version", bad_method, "at byte 5:"},
      {"undo flag 2", bad_flag, "at byte 58:"},
      {"too short for a header", Bytes(bad_flag.begin(), bad_flag.begin() + 40), "at byte 40:"},
      {"block announced but cut off", cut_block, "at byte 500:"},
      {"record cut in its offset", with({1, 2, 3}), "at byte 60:"},
      {"count 0", with({0, 0, 0, 0, 0, 0, 0, 0, 0}), "at byte 60:"},
      {"record cut in its bytes", with({0, 0, 0, 0, 0, 0, 0, 0, 3, 1, 2}), "at byte 60:"},
      {"record cut in its undo bytes", with({0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 2, 9, 9, 9, 0, 0, 0, 0, 0, 0, 0, 0, 3, 1, 2, 3, 4}),
       "at byte 73:"},
      {"record past the largest offset", with({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 1, 1}), "at byte 60:"},
  };
}

TEST(PpfFormatTest, RefusesMalformedPatchesNamingTheByte) {
  for (const MalformedCase& c : MalformedCases()) {
    auto patch = ParsePpf(c.file);
    ASSERT_FALSE(patch.ok()) << c.name;
    EXPECT_EQ(patch.error().code, toolkit::ErrorCode::BadFormat) << c.name;
    // rfind with position 0 can match only at the start of the text, so this is a prefix test.
    EXPECT_EQ(patch.error().detail.rfind(c.where, 0), 0u) << c.name << ": " << patch.error().detail;
  }
}

// The records of a patch file read through its bounded window: those of the patch in
// memory, over many window refills, and the same refusals.
TEST(PpfFormatTest, RecordsReadFromTheFileAreThoseOfThePatchInMemory) {
  toolkit::testing::TempDir dir;
  Bytes file = Ppf3Header("many records", 0, nullptr, true);
  std::vector<std::tuple<std::uint64_t, Bytes, Bytes>> written;
  // A fixed start value makes the sequence of records the same on every run.
  std::uint32_t state = 12345;
  for (int r = 0; r < 9000; ++r) {  // about 2.3 MB: several windows, records across their edges
    state = state * 1103515245u + 12345u;
    const std::size_t count = 1 + (state >> 16) % 255;
    Bytes bytes(count), undo(count);
    for (std::size_t i = 0; i < count; ++i) {
      // The shift stays between 0 and 23, within the 32 bits of state. The undo bytes are the
      // complement, so a reader that swapped the two runs would fail.
      bytes[i] = static_cast<std::uint8_t>(state >> (i % 24));
      undo[i] = static_cast<std::uint8_t>(~bytes[i]);
    }
    // The multiplication is done in 64 bits to avoid wrapping. The offsets come out in no order,
    // so the reader has to keep the order of the file.
    const std::uint64_t offset = (std::uint64_t{state} * 7919) % 500'000'000;
    PutRecord(file, offset, 8, bytes, undo);
    written.emplace_back(offset, bytes, undo);
  }
  PutFileId(file, "an id", 2);
  const auto path = dir / "many.ppf";
  ASSERT_TRUE(toolkit::WriteWholeFile(path, file).ok());
  auto opened = toolkit::OpenFile(path, toolkit::FileAccess::ReadShared);
  ASSERT_TRUE(opened.ok());
  auto layout = ReadPpfLayout(**opened);
  ASSERT_TRUE(layout.ok()) << layout.error().detail;
  EXPECT_EQ(layout->header.description, "many records");
  EXPECT_TRUE(layout->header.has_undo);
  EXPECT_EQ(layout->header.file_id, std::optional<std::string>("an id"));
  PpfRecordReader reader(**opened, *layout);
  std::size_t seen = 0;
  for (;;) {
    auto record = reader.Next();
    ASSERT_TRUE(record.ok()) << record.error().detail;
    // An empty optional inside a successful result marks the end of the records; here the file id
    // follows them and must not be returned as one.
    if (!*record) break;
    ASSERT_LT(seen, written.size());
    const auto& [offset, bytes, undo] = written[seen++];
    ASSERT_EQ((*record)->offset, offset) << seen;
    ASSERT_EQ(Bytes((*record)->bytes.begin(), (*record)->bytes.end()), bytes) << seen;
    ASSERT_EQ(Bytes((*record)->undo.begin(), (*record)->undo.end()), undo) << seen;
  }
  // Catches a reader that stops early, which the comparisons inside the loop would not notice.
  EXPECT_EQ(seen, written.size());

  for (const MalformedCase& c : MalformedCases()) {
    const auto bad = dir / "bad.ppf";
    ASSERT_TRUE(toolkit::WriteWholeFile(bad, c.file).ok());
    auto file_of = toolkit::OpenFile(bad, toolkit::FileAccess::ReadShared);
    ASSERT_TRUE(file_of.ok());
    toolkit::Error error;
    // A fault in the header already fails here, while a fault in a record shows only once Next
    // reaches it. Both paths end in the same error variable.
    if (auto read = ReadPpfLayout(**file_of); !read) {
      error = read.error();
    } else {
      PpfRecordReader records(**file_of, *read);
      for (;;) {
        auto record = records.Next();
        if (!record) {
          error = record.error();
          break;
        }
        // Reaching the end of the records without an error fails the test, and also keeps the loop
        // from running on.
        ASSERT_TRUE(record->has_value()) << c.name << ": read without a fault";
      }
    }
    EXPECT_EQ(error.code, toolkit::ErrorCode::BadFormat) << c.name;
    EXPECT_EQ(error.detail.rfind(c.where, 0), 0u) << c.name << ": " << error.detail;
  }
}

// Each limit is tried at its last allowed value and one past it: 255 and 256 record bytes, 50 and
// 51 description bytes, 3072 and 3073 file id bytes. Empty records are refused, and so are undo
// bytes whose number differs from the new bytes. The pieces appended to out need not form a patch,
// as only the statuses are checked.
TEST(PpfFormatTest, TheWriterKeepsToTheFormatsLimits) {
  Bytes out;
  EXPECT_TRUE(AppendPpf3Record(out, 0, Bytes(255, 1), {}).ok());
  EXPECT_FALSE(AppendPpf3Record(out, 0, Bytes(256, 1), {}).ok());
  EXPECT_FALSE(AppendPpf3Record(out, 0, {}, {}).ok());
  EXPECT_FALSE(AppendPpf3Record(out, 0, Bytes(3, 1), Bytes(2, 1)).ok());
  EXPECT_TRUE(AppendPpf3Header(out, {std::string(50, 'x'), PpfImageType::kBin, nullptr, false}).ok());
  EXPECT_FALSE(AppendPpf3Header(out, {std::string(51, 'x'), PpfImageType::kBin, nullptr, false}).ok());
  EXPECT_TRUE(AppendPpf3FileId(out, std::string(3072, 'x')).ok());
  EXPECT_FALSE(AppendPpf3FileId(out, std::string(3073, 'x')).ok());
  // A 255-byte record is 8 + 1 + 255 bytes in the file.
  Bytes record;
  ASSERT_TRUE(AppendPpf3Record(record, 0x0102030405060708ull, Bytes(255, 0xEE), {}).ok());
  ASSERT_EQ(record.size(), 264u);
  EXPECT_EQ((Bytes(record.begin(), record.begin() + 9)), (Bytes{8, 7, 6, 5, 4, 3, 2, 1, 255}));
}

}  // namespace
}  // namespace disc
