// Discpin as a user meets it: start-up, the list file, opening, writing and ending.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "relocate/discpin_resource.h"
#include "demo/disc_content.h"
#include "demo/synthetic_image.h"
#include "tests/e2e/discpin_driver.h"
#include "tests/e2e/driver.h"
#include "tests/e2e/list_checks.h"
#include "disc/image/disc_image.h"

namespace {

using e2e::Bytes;
using e2e::Discpin;
using ::testing::ElementsAre;
using Layout = disc::RawSectorLayout;

constexpr const char* kImageName = "disc.img";
constexpr const char* kPayloadName = "payload.bin";
constexpr const char* kListName = "LBAリスト.txt";
constexpr const wchar_t* kOverwriteQuestion = L"書き込み領域にデータを検出しました。上書きしますか?";

// An image where every byte is non-zero and tells its place, so that a shifted or
// overwritten header or tail shows up in a comparison.
Bytes PatternedImage(std::size_t sectors) {
  Bytes bytes(sectors * Layout::kSectorBytes);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<std::uint8_t>(1 + (i * 7 + i / Layout::kSectorBytes) % 251);
  }
  return bytes;
}

// File content unlike the image's pattern, never zero.
Bytes Payload(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(0x80 | (i % 97));
  return bytes;
}

// The image as it must be after file was placed at lba: user data replaced (the last
// sector padded with zeros); sectors past the end appended with zero header and tail.
Bytes PlacedInto(Bytes image, std::size_t lba, const Bytes& file) {
  const std::size_t sectors = disc::SectorsFor(file.size());
  for (std::size_t i = 0; i < sectors; ++i) {
    const std::size_t sector_start = (lba + i) * Layout::kSectorBytes;
    if (image.size() < sector_start + Layout::kSectorBytes) image.resize(sector_start + Layout::kSectorBytes, 0);
    for (std::size_t b = 0; b < Layout::kUserDataBytes; ++b) {
      const std::size_t from = i * Layout::kUserDataBytes + b;
      image[sector_start + Layout::kHeaderBytes + b] = from < file.size() ? file[from] : 0;
    }
  }
  return image;
}

// Where two images first differ, told as sector and part, for failure messages.
std::string FirstDifference(const Bytes& actual, const Bytes& expected) {
  if (actual == expected) return "none";
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  const std::size_t within = at % Layout::kSectorBytes;
  const char* part = within < Layout::kHeaderBytes                            ? "header"
                     : within < Layout::kHeaderBytes + Layout::kUserDataBytes ? "user data"
                                                                               : "tail";
  return "byte " + std::to_string(at) + " (sector " + std::to_string(at / Layout::kSectorBytes) + ", " + part +
         "); sizes " + std::to_string(actual.size()) + " and " + std::to_string(expected.size());
}

class DiscpinTest : public ::testing::Test {
 protected:
  void SetUp() override { workspace_.WriteListFile(kListName, {L"60353 ENTD1", L"16 root", L"24000 sprite"}); }

  e2e::Workspace workspace_;
};

void ExpectWrittenMessage(e2e::Tool& tool) {
  const e2e::MessageDialog done = tool.WaitForMessageBox();
  EXPECT_EQ(done.Text(), L"書き込みました。");
  EXPECT_EQ(done.Caption(), L"メッセージ");
  EXPECT_THAT(done.Buttons(), ElementsAre(IDOK));
  done.Answer(IDOK);
}

TEST_F(DiscpinTest, StartsWithItsFrameControlsAndWriteDisabled) {
  Discpin discpin(workspace_);
  const e2e::Window& window = discpin.window();

  e2e::ExpectStartingFrame(window, 480, 240);

  // Edit controls draw their own border and drop WS_BORDER from their style.
  const std::vector<e2e::ExpectedControl> expected = {
      {L"Edit", 0, {234, 10, 414, 32}, L"", ES_READONLY | ES_AUTOHSCROLL},
      {L"Edit", 0, {234, 40, 414, 62}, L"", ES_READONLY},
      {L"Edit", 0, {234, 90, 324, 112}, L"", ES_READONLY},
      {L"Edit", 0, {324, 90, 414, 112}, L"", ES_NUMBER},
      {L"Edit", 0, {234, 140, 324, 162}, L"", ES_READONLY},
      {L"Edit", 0, {324, 140, 414, 162}, L"", ES_READONLY},
      {L"Button", IDC_BTN_IMAGE, {414, 10, 454, 32}, L"IMG", 0},
      {L"Button", IDC_BTN_FILE, {414, 40, 454, 62}, L"FILE", 0},
      {L"Button", IDC_BTN_COPY_SECTOR, {414, 90, 454, 112}, L"▽", 0},
      {L"Button", IDC_BTN_WRITE, {414, 120, 454, 162}, L"書", 0},
  };
  const std::vector<e2e::Window> children = window.Children();
  ASSERT_EQ(children.size(), 2 + expected.size()) << "list box, status bar, fields and buttons";

  const e2e::Window& list = children[0];
  EXPECT_EQ(list.Id(), IDC_LST_SECTORS);
  // The list box draws its own border and shows its scroll bar only when needed, so
  // WS_BORDER and WS_VSCROLL do not stay in its style.
  constexpr DWORD kListStyleKept = WS_CHILD | WS_VISIBLE | LBS_NOTIFY | LBS_SORT;
  EXPECT_EQ(static_cast<DWORD>(list.Style()) & kListStyleKept, kListStyleKept);
  EXPECT_EQ(list.Placement().left, 10);
  EXPECT_EQ(list.Placement().top, 10);
  EXPECT_EQ(list.Placement().right, 230);
  EXPECT_THAT(list.ListItems(), ElementsAre(L"16 root", L"24000 sprite", L"60353 ENTD1")) << "sorted";

  const e2e::Window& status = children[1];
  EXPECT_EQ(status.Id(), IDC_STATUS_BAR);
  EXPECT_EQ(status.Text(), L"Discpin 2007/4");
  EXPECT_EQ(status.Placement().bottom, window.ClientRect().bottom) << "at the bottom of the window";

  e2e::ExpectControls(children, 2, expected);
  EXPECT_FALSE(discpin.CanWrite());

  e2e::ExpectFileEndMenuAndPlainManifest(KESSA_TOOL_DISCPIN, IDM_FILE_END);
}

TEST_F(DiscpinTest, TypedSectorTakesSixDigitsOnly) {
  Discpin discpin(workspace_);
  discpin.CopySector(L"12x34567");
  EXPECT_EQ(discpin.TypedSectorField().Text(), L"123456");
  EXPECT_EQ(discpin.WriteSectorField().Text(), L"123456");
}

TEST_F(DiscpinTest, ExitItemEndsTheProgramWithCodeZero) {
  Discpin discpin(workspace_);
  discpin.window().ChooseMenuItem(IDM_FILE_END);
  EXPECT_EQ(discpin.tool().WaitForExit(), 0);
}

class DiscpinListTest : public ::testing::TestWithParam<e2e::UnreadableList> {};

TEST_P(DiscpinListTest, UnreadableListShowsMessageAndEndsWithoutWindow) {
  e2e::ExpectListRefusedAtStart(KESSA_TOOL_DISCPIN, kListName, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Lists, DiscpinListTest, ::testing::ValuesIn(e2e::kUnreadableLists),
                         e2e::UnreadableListName);

struct WriteCase {
  const char* name;
  std::size_t image_sectors;
  std::optional<std::size_t> sector;  // typed and copied with "▽"; nothing: "FILE" twice instead
  std::size_t file_size;
  bool asks_first;  // the area holds data
};

class DiscpinWriteTest : public DiscpinTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(DiscpinWriteTest, WritesTheFileIntoItsSectors) {
  const WriteCase& c = GetParam();
  const Bytes image = PatternedImage(c.image_sectors);
  const Bytes file = Payload(c.file_size);
  workspace_.WriteBytes(kImageName, image);
  workspace_.WriteBytes(kPayloadName, file);

  Discpin discpin(workspace_);
  discpin.OpenImage(workspace_ / kImageName);
  EXPECT_EQ(discpin.ImagePathField().Text(), (workspace_ / kImageName).wstring());
  discpin.OpenFile(workspace_ / kPayloadName);
  EXPECT_EQ(discpin.ByteCountField().Text(), std::to_wstring(c.file_size));
  EXPECT_EQ(discpin.SectorsUsedField().Text(), std::to_wstring(disc::SectorsFor(c.file_size)));
  if (c.sector) {
    discpin.CopySector(std::to_wstring(*c.sector));
  } else {
    discpin.OpenFile(workspace_ / kPayloadName);
  }
  ASSERT_TRUE(discpin.CanWrite());

  e2e::MessageDialog first = discpin.PressWrite();
  if (c.asks_first) {
    EXPECT_EQ(first.Text(), kOverwriteQuestion);
    EXPECT_EQ(first.Caption(), L"警告!");
    EXPECT_THAT(first.Buttons(), ElementsAre(IDYES, IDNO));
    first.Answer(IDYES);
    ExpectWrittenMessage(discpin.tool());
  } else {
    EXPECT_EQ(first.Text(), L"書き込みました。");
    first.Answer(IDOK);
  }

  const Bytes expected = PlacedInto(image, c.sector.value_or(0), file);
  const Bytes after = workspace_.ReadBytes(kImageName);
  EXPECT_TRUE(after == expected) << "first difference: " << FirstDifference(after, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, DiscpinWriteTest,
    ::testing::Values(
        // 5000 bytes take 3 sectors; the last 1144 bytes of the third become zero.
        WriteCase{"InPlace", 8, 2, 5000, true},
        WriteCase{"AtSectorZeroWhenNoSectorWasCopied", 4, std::nullopt, 100, true},
        WriteCase{"AppendedAtTheEnd", 4, 4, 5000, false},
        WriteCase{"AppendedAfterAZeroGap", 4, 6, 3000, false},
        WriteCase{"InPlaceThenAppendedPastTheEnd", 4, 3, 5000, true},
        WriteCase{"EmptyFileWritesNothing", 4, 1, 0, false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(DiscpinTest, NoToTheOverwriteQuestionLeavesTheImageUnchanged) {
  const Bytes image = PatternedImage(6);
  workspace_.WriteBytes(kImageName, image);
  workspace_.WriteBytes(kPayloadName, Payload(3000));
  Discpin discpin(workspace_);
  discpin.OpenImage(workspace_ / kImageName);
  discpin.OpenFile(workspace_ / kPayloadName);
  discpin.CopySector(L"1");

  const e2e::MessageDialog question = discpin.PressWrite();
  EXPECT_EQ(question.Text(), kOverwriteQuestion);
  question.Answer(IDNO);
  discpin.window().Settle();

  EXPECT_TRUE(discpin.tool().MessageBoxes().empty()) << "no further message";
  const Bytes after = workspace_.ReadBytes(kImageName);
  EXPECT_TRUE(after == image) << "first difference: " << FirstDifference(after, image);
}

TEST_F(DiscpinTest, WriteNeedsAnImageAFileAndThreeSuccessfulSteps) {
  workspace_.WriteBytes(kImageName, PatternedImage(2));
  workspace_.WriteBytes(kPayloadName, Payload(10));
  Discpin discpin(workspace_);

  for (int step = 0; step < 3; ++step) discpin.CopySector(L"1");
  EXPECT_FALSE(discpin.CanWrite()) << "three steps, but neither image nor file";
  discpin.OpenImage(workspace_ / kImageName);
  EXPECT_FALSE(discpin.CanWrite()) << "no file yet";
  discpin.OpenFile(workspace_ / kPayloadName);
  EXPECT_TRUE(discpin.CanWrite());

  discpin.CancelOpenFile();
  EXPECT_FALSE(discpin.CanWrite()) << "a cancelled step withholds the write";
  EXPECT_EQ(discpin.FilePathField().Text(), (workspace_ / kPayloadName).wstring()) << "the file is still held";
  discpin.CopySector(L"");
  EXPECT_TRUE(discpin.CanWrite()) << "the next successful step allows it again";
}

TEST_F(DiscpinTest, SecondToolCannotOpenAnImageTheFirstHolds) {
  const Bytes image = PatternedImage(3);
  workspace_.WriteBytes(kImageName, image);
  workspace_.WriteBytes("other.img", PatternedImage(2));
  workspace_.WriteBytes(kPayloadName, Payload(10));
  Discpin first(workspace_);
  Discpin second(workspace_);

  first.OpenImage(workspace_ / kImageName);
  first.OpenImage(workspace_ / kImageName);
  EXPECT_EQ(first.ImagePathField().Text(), (workspace_ / kImageName).wstring()) << "the same image again";

  second.OpenImage(workspace_ / "other.img");
  second.OpenFile(workspace_ / kPayloadName);
  second.CopySector(L"1");
  ASSERT_TRUE(second.CanWrite());
  second.OpenImage(workspace_ / kImageName);
  EXPECT_TRUE(second.tool().MessageBoxes().empty()) << "the failure is silent";
  EXPECT_EQ(second.ImagePathField().Text(), L"") << "the image held before is given up";
  second.CopySector(L"1");
  EXPECT_FALSE(second.CanWrite()) << "the second tool holds no image";

  EXPECT_TRUE(workspace_.ReadBytes(kImageName) == image) << "other programs can still read the image";
}

// The list kessa makes from the demo image's own directory, as Discpin shows it: the
// image writer's files in sector order, the first 100 of them, each "SECTOR PATH".
TEST_F(DiscpinTest, ShowsTheListThatKessaMakesFromTheImage) {
  const auto image = workspace_ / kImageName;
  ASSERT_TRUE(demo::WriteSyntheticImage(image, {demo::kMinimumSectorCount, demo::SectorFill::kUsedSectors}).ok());
  ASSERT_EQ(e2e::RunConsoleProgram(KESSA_TOOL_KESSA, workspace_, L"iso lbalist disc.img -o LBAリスト.txt"), 0);

  std::vector<std::wstring> expected;
  for (const demo::DiscExtent& extent : demo::BuildDiscContent(demo::kMinimumSectorCount)) {
    if (extent.name.front() != '/' || extent.name.back() == '/' || expected.size() == 100) continue;
    std::string sector = std::to_string(extent.lba);
    sector.insert(0, 6 - sector.size(), '0');
    const std::string line = sector + " " + extent.name;
    expected.emplace_back(line.begin(), line.end());
  }
  ASSERT_EQ(expected.size(), 100u);

  Discpin discpin(workspace_);
  const std::vector<e2e::Window> children = discpin.window().Children();
  ASSERT_FALSE(children.empty());
  EXPECT_EQ(children[0].ListItems(), expected);
  discpin.window().ChooseMenuItem(IDM_FILE_END);
  EXPECT_EQ(discpin.tool().WaitForExit(), 0);
}

// Whether this run's tools start without the common dialog library: its own CTest entry
// sets KESSA_E2E_WITHOUT_DIALOG_LIBRARY and has Wine leave the library out.
bool DialogLibraryLeftOut() { return GetEnvironmentVariableW(L"KESSA_E2E_WITHOUT_DIALOG_LIBRARY", nullptr, 0) > 0; }

// Without the common dialog library each dialog says so by name instead of acting as
// cancelled, and the program goes on.
TEST_F(DiscpinTest, WithoutTheDialogLibraryEachDialogSaysWhichLibraryFailed) {
  if (!DialogLibraryLeftOut()) GTEST_SKIP() << "runs where Wine leaves out comdlg32 (its own CTest entry)";
  Discpin discpin(workspace_);
  for (const int button : {IDC_BTN_IMAGE, IDC_BTN_FILE, IDC_BTN_IMAGE}) {
    discpin.Button(button).Click();
    const e2e::MessageDialog box = discpin.tool().WaitForMessageBox();
    EXPECT_EQ(box.Text(), L"ファイルダイアログを表示できません。\ncomdlg32.dll を読み込めませんでした。") << button;
    EXPECT_EQ(box.Caption(), L"エラー");
    EXPECT_THAT(box.Buttons(), ElementsAre(IDOK));
    box.Answer(IDOK);
    discpin.window().Settle();
    EXPECT_TRUE(discpin.tool().MessageBoxes().empty()) << "one message a press";
  }
  EXPECT_EQ(discpin.ImagePathField().Text(), L"");
  EXPECT_FALSE(discpin.CanWrite());
  discpin.window().ChooseMenuItem(IDM_FILE_END);
  EXPECT_EQ(discpin.tool().WaitForExit(), 0);
}

}  // namespace
