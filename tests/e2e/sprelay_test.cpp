// Sprelay as a user meets it, over the synthetic demo image and its "Ferrolist.txt":
// start-up, opening, the target sector, writing in place and relocated, and refusals.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo/list_fixture.h"
#include "demo/synthetic_disc.h"
#include "demo/synthetic_image.h"
#include "relocate/sprelay_resource.h"
#include "tests/e2e/driver.h"
#include "tests/e2e/list_checks.h"
#include "toolkit/byte_order.h"
#include "disc/image/disc_image.h"

namespace {

using e2e::Bytes;
using ::testing::ElementsAre;
using Layout = disc::RawSectorLayout;

constexpr const char* kImageName = "kessa.img";
constexpr const char* kSpriteName = "new.spr";
constexpr const wchar_t* kOverwriteQuestion = L"書き込み領域にデータを検出しました。上書きしますか?";
constexpr const wchar_t* kTargetHasDataQuestion = L"使用予定セクタにデータを検出しました。\n続行しますか?";
constexpr const wchar_t* kSpriteTooLarge = L"ファイルが使用可能セクタ数をこえています。";
constexpr const wchar_t* kOverlapsVolumeStructure =
    L"書き込み領域がボリューム記述子、パステーブルまたはディレクトリに重なっています。";

// Offsets inside an ISO 9660 directory record.
constexpr std::size_t kExtentField = 2;
constexpr std::size_t kDataLengthField = 10;

// Sprite content unlike anything on the demo image, never zero.
Bytes SpriteBytes(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(0xC0 | (i * 5 + i / 2048) % 61);
  return bytes;
}

// Image byte of the directory byte at offset of the sprite directory.
std::size_t DirectoryByte(std::size_t offset) {
  const disc::Lba sector = demo::kSpriteDirectoryLba + static_cast<disc::Lba>(offset / Layout::kUserDataBytes);
  return static_cast<std::size_t>(disc::UserDataOffset(sector)) + offset % Layout::kUserDataBytes;
}

// The image's bytes at a position's directory record field.
std::size_t RecordField(std::size_t position, std::size_t field) {
  return DirectoryByte(demo::SpriteFiles()[position].record_offset + field);
}

// The image as it must be after the sprite went to lba for position: its sectors' user
// data (zero-padded), then the record's extent location and data length, both halves.
Bytes Written(Bytes image, std::size_t position, disc::Lba lba, const Bytes& sprite) {
  for (std::size_t i = 0; i < disc::SectorsFor(sprite.size()); ++i) {
    const std::size_t user = static_cast<std::size_t>(disc::UserDataOffset(lba + static_cast<disc::Lba>(i)));
    for (std::size_t b = 0; b < Layout::kUserDataBytes; ++b) {
      const std::size_t from = i * Layout::kUserDataBytes + b;
      image[user + b] = from < sprite.size() ? sprite[from] : 0;
    }
  }
  toolkit::write_both_endian32(image, RecordField(position, kExtentField), lba);
  toolkit::write_both_endian32(image, RecordField(position, kDataLengthField), static_cast<std::uint32_t>(sprite.size()));
  return image;
}

// Where two images first differ, as sector and byte within it, for failure messages.
std::string FirstDifference(const Bytes& actual, const Bytes& expected) {
  if (actual.size() != expected.size()) {
    return "sizes " + std::to_string(actual.size()) + " and " + std::to_string(expected.size());
  }
  for (std::size_t at = 0; at < actual.size(); ++at) {
    if (actual[at] != expected[at]) {
      return "sector " + std::to_string(at / Layout::kSectorBytes) + " byte " + std::to_string(at % Layout::kSectorBytes);
    }
  }
  return "none";
}

// Sends a message to a control of the tool and returns its answer.
LRESULT SendTo(const e2e::Window& control, UINT message, WPARAM wparam, LPARAM lparam) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(control.handle(), message, wparam, lparam, SMTO_NORMAL,
                           static_cast<UINT>(e2e::kStepTimeout.count()), &result)) {
    throw e2e::DriverError("the control did not answer message " + std::to_string(message));
  }
  return static_cast<LRESULT>(result);
}

// Sprelay's window and the steps a user takes in it.
class Sprelay {
 public:
  explicit Sprelay(const e2e::Workspace& workspace)
      : tool_(e2e::Tool::Start(KESSA_TOOL_SPRELAY, workspace)),
        window_(tool_.WaitForMainWindow(L"2007/1", L"Sprelay")) {}

  e2e::Tool& tool() { return tool_; }
  const e2e::Window& window() const { return window_; }

  e2e::Window ImagePathField() const { return window_.ChildAt(10, 10); }
  e2e::Window CurrentSectorField() const { return window_.ChildAt(10, 180); }
  e2e::Window CurrentSizeField() const { return window_.ChildAt(10, 230); }
  e2e::Window CurrentSizeOnDiscField() const { return window_.ChildAt(10, 280); }
  e2e::Window CurrentSectorsField() const { return window_.ChildAt(10, 330); }
  e2e::Window UsableSectorsField() const { return window_.ChildAt(10, 380); }
  e2e::Window SpritePathField() const { return window_.ChildAt(250, 10); }
  e2e::Window SpriteSizeField() const { return window_.ChildAt(250, 230); }
  e2e::Window SpriteSizeOnDiscField() const { return window_.ChildAt(250, 280); }
  e2e::Window SpriteSectorsField() const { return window_.ChildAt(250, 330); }
  e2e::Window TargetField() const { return window_.Child(IDC_EDT_TARGET_SECTOR); }
  e2e::Window List() const { return window_.Child(IDC_LST_SPRITES); }
  e2e::Window Button(int id) const { return window_.Child(id); }
  bool CanWrite() const { return Button(IDC_BTN_WRITE).IsEnabled(); }

  // The five fields of the current entry: sector, size, size on disc, sectors, usable.
  std::vector<std::wstring> CurrentEntry() const {
    return {CurrentSectorField().Text(), CurrentSizeField().Text(), CurrentSizeOnDiscField().Text(),
            CurrentSectorsField().Text(), UsableSectorsField().Text()};
  }

  void OpenImage(const std::filesystem::path& image) { Choose(IDC_BTN_IMAGE, image); }
  void OpenSprite(const std::filesystem::path& sprite) { Choose(IDC_BTN_SPRITE, sprite); }
  void CancelOpenSprite() {
    Button(IDC_BTN_SPRITE).Click();
    tool_.WaitForFileDialog().Cancel();
    window_.Settle();
  }
  // Moves the list's selection down to position with the arrow key, as a user would.
  void SelectPosition(int position) {
    const e2e::Window list = List();
    if (!list.IsEnabled()) throw e2e::DriverError("the list is disabled");
    for (int i = 0; i < position; ++i) SendTo(list, WM_KEYDOWN, VK_DOWN, 1);
    window_.Settle();
  }
  void PressTargetEdit() {
    Button(IDC_BTN_TARGET_EDIT).Click();
    window_.Settle();
  }
  // Selects the target field's text and types digits over it.
  void TypeTarget(std::wstring_view digits) {
    const e2e::Window field = TargetField();
    if (!field.IsEnabled()) throw e2e::DriverError("the target field is disabled");
    SendTo(field, EM_SETSEL, 0, -1);
    if (digits.empty()) {
      SendTo(field, WM_CHAR, VK_BACK, 1);
    } else {
      field.Type(digits);
    }
    window_.Settle();
  }
  // Presses "▽"; a question it asks is left on screen.
  void PressApplyTarget() {
    Button(IDC_BTN_APPLY_TARGET).Click();
    window_.Settle();
  }
  // Presses "書き込み" and returns the message box it shows.
  e2e::MessageDialog PressWrite() {
    Button(IDC_BTN_WRITE).Click();
    return tool_.WaitForMessageBox();
  }

 private:
  void Choose(int button, const std::filesystem::path& path) {
    Button(button).Click();
    tool_.WaitForFileDialog().ChooseFile(path);
    window_.Settle();
  }

  e2e::Tool tool_;
  e2e::Window window_;
};

class SprelayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    workspace_.WriteBytes(demo::kFerrolistFileName, demo::EncodeListFile(demo::FerrolistLines()));
    const toolkit::Status written = demo::WriteSyntheticImage(
        workspace_ / kImageName, {demo::kMinimumSectorCount, demo::SectorFill::kUsedSectors});
    ASSERT_TRUE(written.ok()) << toolkit::ErrorText(written.error());
    image_ = workspace_.ReadBytes(kImageName);
  }

  void WriteSprite(const Bytes& sprite) { workspace_.WriteBytes(kSpriteName, sprite); }
  void ExpectImage(const Bytes& expected) {
    const Bytes after = workspace_.ReadBytes(kImageName);
    EXPECT_TRUE(after == expected) << "first difference: " << FirstDifference(after, expected);
  }

  e2e::Workspace workspace_;
  Bytes image_;  // as written
};

void ExpectMessage(const e2e::MessageDialog& box, const wchar_t* text, const wchar_t* caption,
                   std::vector<int> buttons) {
  EXPECT_EQ(box.Text(), text);
  EXPECT_EQ(box.Caption(), caption);
  EXPECT_EQ(box.Buttons(), buttons);
}

void AnswerWritten(e2e::Tool& tool) {
  const e2e::MessageDialog done = tool.WaitForMessageBox();
  ExpectMessage(done, L"書き込みました。", L"メッセージ", {IDOK});
  done.Answer(IDOK);
}

std::vector<std::wstring> Widened(const std::vector<std::string>& lines) {
  std::vector<std::wstring> wide;
  for (const std::string& line : lines) wide.emplace_back(line.begin(), line.end());  // ASCII lines
  return wide;
}

TEST_F(SprelayTest, StartsWithItsListSelectedAndEditingDisabled) {
  Sprelay sprelay(workspace_);
  const e2e::Window& window = sprelay.window();

  e2e::ExpectStartingFrame(window, 496, 496);

  // Edit controls draw their own border and drop WS_BORDER from their style.
  const std::vector<e2e::ExpectedControl> expected = {
      {L"Edit", 0, {10, 10, 190, 32}, L"", ES_READONLY | ES_AUTOHSCROLL, true},
      {L"Edit", 0, {10, 180, 230, 202}, L"", ES_READONLY, true},
      {L"Edit", 0, {10, 230, 230, 252}, L"", ES_READONLY, true},
      {L"Edit", 0, {10, 280, 230, 302}, L"", ES_READONLY, true},
      {L"Edit", 0, {10, 330, 230, 352}, L"", ES_READONLY, true},
      {L"Edit", 0, {250, 10, 430, 32}, L"", ES_READONLY | ES_AUTOHSCROLL, true},
      {L"Edit", IDC_EDT_TARGET_SECTOR, {250, 180, 390, 202}, L"", ES_NUMBER, false},
      {L"Edit", 0, {250, 230, 470, 252}, L"", ES_READONLY, true},
      {L"Edit", 0, {250, 280, 470, 302}, L"", ES_READONLY, true},
      {L"Edit", 0, {250, 330, 470, 352}, L"", ES_READONLY, true},
      {L"Edit", 0, {10, 380, 230, 402}, L"", ES_READONLY, true},
      {L"Button", IDC_BTN_IMAGE, {190, 10, 230, 32}, L"IMG", 0, true},
      {L"Button", IDC_BTN_SPRITE, {430, 10, 470, 32}, L"SPR", 0, true},
      {L"Button", IDC_BTN_TARGET_EDIT, {430, 180, 470, 202}, L"△", 0, false},
      {L"Button", IDC_BTN_APPLY_TARGET, {390, 180, 430, 202}, L"▽", 0, false},
      {L"Button", IDC_BTN_WRITE, {250, 360, 470, 402}, L"書き込み", 0, false},
      {L"ListBox", IDC_LST_SPRITES, {10, 40, 230, 160}, L"", LBS_NOTIFY | LBS_SORT, false},
  };
  const std::vector<e2e::Window> children = window.Children();
  ASSERT_EQ(children.size(), 1 + expected.size()) << "status bar, fields, buttons and list box";

  const e2e::Window& status = children[0];
  EXPECT_EQ(status.Id(), IDC_STATUS_BAR);
  EXPECT_EQ(status.Text(), L"Sprelay 2007/4");
  EXPECT_EQ(status.Placement().bottom, window.ClientRect().bottom) << "at the bottom of the window";

  e2e::ExpectControls(children, 1, expected);

  const e2e::Window list = sprelay.List();
  EXPECT_EQ(list.ListItems(), Widened(demo::FerrolistLines())) << "151 lines, sorted into the table's order";
  EXPECT_EQ(SendTo(list, LB_GETCURSEL, 0, 0), 0) << "position 0 selected";

  e2e::ExpectFileEndMenuAndPlainManifest(KESSA_TOOL_SPRELAY, IDM_FILE_END);

  window.ChooseMenuItem(IDM_FILE_END);
  EXPECT_EQ(sprelay.tool().WaitForExit(), 0);
}

class SprelayListTest : public ::testing::TestWithParam<e2e::UnreadableList> {};

TEST_P(SprelayListTest, UnreadableListShowsMessageAndEndsWithoutWindow) {
  e2e::ExpectListRefusedAtStart(KESSA_TOOL_SPRELAY, demo::kFerrolistFileName, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Lists, SprelayListTest, ::testing::ValuesIn(e2e::kUnreadableLists),
                         e2e::UnreadableListName);

TEST_F(SprelayTest, OpeningShowsTheSelectedEntryAndTheSprite) {
  const demo::SpriteFile& first = demo::SpriteFiles()[0];
  const demo::SpriteFile& last = demo::SpriteFiles()[150];
  WriteSprite(SpriteBytes(5000));
  Sprelay sprelay(workspace_);

  sprelay.OpenImage(workspace_ / kImageName);
  EXPECT_EQ(sprelay.ImagePathField().Text(), (workspace_ / kImageName).wstring());
  EXPECT_THAT(sprelay.CurrentEntry(), ElementsAre(std::to_wstring(first.lba), std::to_wstring(first.size),
                                                  std::to_wstring(disc::SectorsFor(first.size) * 2048),
                                                  std::to_wstring(disc::SectorsFor(first.size)), L"19"));
  EXPECT_EQ(sprelay.TargetField().Text(), std::to_wstring(first.lba)) << "the target starts at the current sector";
  EXPECT_TRUE(sprelay.List().IsEnabled());
  EXPECT_TRUE(sprelay.Button(IDC_BTN_TARGET_EDIT).IsEnabled());
  EXPECT_FALSE(sprelay.TargetField().IsEnabled());
  EXPECT_FALSE(sprelay.Button(IDC_BTN_APPLY_TARGET).IsEnabled());
  EXPECT_FALSE(sprelay.CanWrite()) << "no sprite yet";

  sprelay.SelectPosition(150);
  EXPECT_THAT(sprelay.CurrentEntry(), ElementsAre(std::to_wstring(last.lba), std::to_wstring(last.size),
                                                  std::to_wstring(disc::SectorsFor(last.size) * 2048),
                                                  std::to_wstring(disc::SectorsFor(last.size)), L"23"));
  EXPECT_EQ(sprelay.TargetField().Text(), std::to_wstring(last.lba));

  sprelay.OpenSprite(workspace_ / kSpriteName);
  EXPECT_EQ(sprelay.SpritePathField().Text(), (workspace_ / kSpriteName).wstring());
  EXPECT_EQ(sprelay.SpriteSizeField().Text(), L"5000");
  EXPECT_EQ(sprelay.SpriteSizeOnDiscField().Text(), L"6144");
  EXPECT_EQ(sprelay.SpriteSectorsField().Text(), L"3");
  EXPECT_TRUE(sprelay.CanWrite()) << "image and sprite opened";

  sprelay.CancelOpenSprite();
  EXPECT_FALSE(sprelay.CanWrite()) << "a cancelled open withholds the write";
  EXPECT_EQ(sprelay.SpriteSizeField().Text(), L"5000") << "the sprite is still held";
  sprelay.OpenSprite(workspace_ / kSpriteName);
  EXPECT_TRUE(sprelay.CanWrite()) << "a later successful open allows writing again";
  EXPECT_TRUE(sprelay.tool().MessageBoxes().empty());
  ExpectImage(image_);
}

TEST_F(SprelayTest, TwoImageOpensWithoutASpriteLeaveWritingDisabled) {
  Sprelay sprelay(workspace_);
  sprelay.OpenImage(workspace_ / kImageName);
  sprelay.OpenImage(workspace_ / kImageName);
  EXPECT_EQ(sprelay.ImagePathField().Text(), (workspace_ / kImageName).wstring()) << "the image opens again";
  EXPECT_FALSE(sprelay.CanWrite()) << "no sprite to write";
  EXPECT_TRUE(sprelay.tool().MessageBoxes().empty());
  ExpectImage(image_);
}

struct InPlaceCase {
  const char* name;
  std::size_t sprite_size;
  bool accepted;
};

class SprelayInPlaceTest : public SprelayTest, public ::testing::WithParamInterface<InPlaceCase> {};

// Position 0 has 19 usable sectors, all filled by its file.
TEST_P(SprelayInPlaceTest, WritesOverPositionZerosSlotWhenTheSpriteFits) {
  const InPlaceCase& c = GetParam();
  const Bytes sprite = SpriteBytes(c.sprite_size);
  WriteSprite(sprite);
  Sprelay sprelay(workspace_);
  sprelay.OpenImage(workspace_ / kImageName);
  sprelay.OpenSprite(workspace_ / kSpriteName);
  ASSERT_TRUE(sprelay.CanWrite());

  const e2e::MessageDialog first = sprelay.PressWrite();
  if (!c.accepted) {
    ExpectMessage(first, kSpriteTooLarge, L"エラー", {IDOK});
    first.Answer(IDOK);
    sprelay.window().Settle();
    EXPECT_TRUE(sprelay.tool().MessageBoxes().empty()) << "nothing follows the refusal";
    return ExpectImage(image_);
  }
  ExpectMessage(first, kOverwriteQuestion, L"警告!", {IDYES, IDNO});
  first.Answer(IDYES);
  AnswerWritten(sprelay.tool());
  sprelay.window().Settle();

  const demo::SpriteFile& slot = demo::SpriteFiles()[0];
  ExpectImage(Written(image_, 0, slot.lba, sprite));
  EXPECT_THAT(sprelay.CurrentEntry(), ElementsAre(std::to_wstring(slot.lba), std::to_wstring(c.sprite_size),
                                                  L"38912", L"19", L"19"))
      << "the entry as the written directory holds it";
}

INSTANTIATE_TEST_SUITE_P(Sizes, SprelayInPlaceTest,
                         ::testing::Values(
                             // The last sector's tail end becomes zero where the old file had data.
                             InPlaceCase{"NineteenSectorsAccepted", 19 * 2048 - 100, true},
                             InPlaceCase{"TwentySectorsRefused", 19 * 2048 + 1, false}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(SprelayTest, RelocationMovesTheSpriteAndRewritesBothHalvesOfItsRecord) {
  constexpr int kPosition = 5;
  const disc::Lba target = demo::SpriteAreaEnd() + 10;
  ASSERT_EQ(target, 0x0CFAu) << "the record bytes below are written for this sector";
  // 30 sectors: far more than the slot's 19, which only an in-place write would refuse.
  const Bytes sprite = SpriteBytes(29 * 2048 + 77);
  WriteSprite(sprite);
  Sprelay sprelay(workspace_);
  sprelay.OpenImage(workspace_ / kImageName);
  sprelay.OpenSprite(workspace_ / kSpriteName);
  sprelay.SelectPosition(kPosition);
  const demo::SpriteFile& file = demo::SpriteFiles()[kPosition];
  ASSERT_EQ(sprelay.CurrentSectorField().Text(), std::to_wstring(file.lba));

  sprelay.PressTargetEdit();
  sprelay.TypeTarget(std::to_wstring(target));
  sprelay.PressApplyTarget();
  EXPECT_TRUE(sprelay.tool().MessageBoxes().empty()) << "the target sectors are empty";
  EXPECT_EQ(sprelay.CurrentSectorField().Text(), std::to_wstring(target));
  ExpectImage(image_);  // "▽" changes the directory in memory only

  const e2e::MessageDialog done = sprelay.PressWrite();
  ExpectMessage(done, L"書き込みました。", L"メッセージ", {IDOK});
  done.Answer(IDOK);
  sprelay.window().Settle();

  const Bytes expected = Written(image_, kPosition, target, sprite);
  const Bytes after = workspace_.ReadBytes(kImageName);
  EXPECT_TRUE(after == expected) << "first difference: " << FirstDifference(after, expected);
  const std::size_t extent = RecordField(kPosition, kExtentField);
  EXPECT_THAT(Bytes(after.begin() + extent, after.begin() + extent + 8),
              ElementsAre(0xFA, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x0C, 0xFA));
  EXPECT_THAT(sprelay.CurrentEntry(), ElementsAre(std::to_wstring(target), std::to_wstring(sprite.size()),
                                                  std::to_wstring(30 * 2048), L"30", L"19"));
}

TEST_F(SprelayTest, TargetFieldIsCappedAndNoToEitherWarningChangesNothing) {
  WriteSprite(SpriteBytes(3000));
  Sprelay sprelay(workspace_);
  sprelay.OpenImage(workspace_ / kImageName);
  sprelay.OpenSprite(workspace_ / kSpriteName);
  const std::wstring current = sprelay.CurrentSectorField().Text();

  sprelay.PressTargetEdit();
  EXPECT_TRUE(sprelay.TargetField().IsEnabled());
  EXPECT_TRUE(sprelay.Button(IDC_BTN_APPLY_TARGET).IsEnabled());
  sprelay.TypeTarget(L"999999");
  EXPECT_EQ(sprelay.TargetField().Text(), L"230100") << "capped at once";
  sprelay.TypeTarget(L"12x3456789");
  EXPECT_EQ(sprelay.TargetField().Text(), L"123456") << "digits only, six at most";

  // An empty field is raised to sector 16, which holds the volume descriptor: refused.
  sprelay.TypeTarget(L"");
  sprelay.PressApplyTarget();
  const e2e::MessageDialog refusal = sprelay.tool().WaitForMessageBox();
  ExpectMessage(refusal, kOverlapsVolumeStructure, L"エラー", {IDOK});
  EXPECT_EQ(sprelay.TargetField().Text(), L"16");
  refusal.Answer(IDOK);
  sprelay.window().Settle();
  EXPECT_EQ(sprelay.CurrentSectorField().Text(), current) << "not applied";
  EXPECT_EQ(sprelay.TargetField().Text(), L"16") << "the raised target stays";

  // Sectors with data that belong to no structure still ask first; No changes nothing.
  sprelay.TypeTarget(std::to_wstring(demo::SpriteFiles()[1].lba));
  sprelay.PressApplyTarget();
  const e2e::MessageDialog warning = sprelay.tool().WaitForMessageBox();
  ExpectMessage(warning, kTargetHasDataQuestion, L"警告!", {IDYES, IDNO});
  warning.Answer(IDNO);
  sprelay.window().Settle();
  EXPECT_EQ(sprelay.CurrentSectorField().Text(), current) << "not applied";

  // Not applied, so the write goes in place, over the slot's data.
  const e2e::MessageDialog question = sprelay.PressWrite();
  ExpectMessage(question, kOverwriteQuestion, L"警告!", {IDYES, IDNO});
  question.Answer(IDNO);
  sprelay.window().Settle();
  EXPECT_TRUE(sprelay.tool().MessageBoxes().empty()) << "no further message";
  ExpectImage(image_);

  sprelay.PressTargetEdit();
  EXPECT_FALSE(sprelay.TargetField().IsEnabled());
  EXPECT_FALSE(sprelay.Button(IDC_BTN_APPLY_TARGET).IsEnabled());
}

// The path table (18-21) and the sprite directory (23-28) of the volume are refused as
// targets, under "エラー"; the write then stays in place and the image is unchanged.
TEST_F(SprelayTest, ATargetOverThePathTablesOrTheDirectoryIsRefused) {
  WriteSprite(SpriteBytes(3 * 2048));
  Sprelay sprelay(workspace_);
  sprelay.OpenImage(workspace_ / kImageName);
  sprelay.OpenSprite(workspace_ / kSpriteName);
  const std::wstring current = sprelay.CurrentSectorField().Text();
  sprelay.PressTargetEdit();
  for (const disc::Lba target : {demo::kMPathTableLba, demo::kSpriteDirectoryLba + 4}) {
    SCOPED_TRACE(target);
    sprelay.TypeTarget(std::to_wstring(target));
    sprelay.PressApplyTarget();
    const e2e::MessageDialog refusal = sprelay.tool().WaitForMessageBox();
    ExpectMessage(refusal, kOverlapsVolumeStructure, L"エラー", {IDOK});
    refusal.Answer(IDOK);
    sprelay.window().Settle();
    EXPECT_TRUE(sprelay.tool().MessageBoxes().empty()) << "nothing follows the refusal";
    EXPECT_EQ(sprelay.CurrentSectorField().Text(), current) << "not applied";
  }
  const e2e::MessageDialog question = sprelay.PressWrite();
  ExpectMessage(question, kOverwriteQuestion, L"警告!", {IDYES, IDNO});  // in place, over the slot's data
  question.Answer(IDNO);
  sprelay.window().Settle();
  ExpectImage(image_);
}

}  // namespace
