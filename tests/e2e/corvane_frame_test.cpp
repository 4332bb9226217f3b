// Corvane's main window and frame as a user meets them: start-up, opening the image,
// the file check, writing back, quick setup, the event and map lists, the tabs and the
// map preview.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <array>
#include <memory>
#include <optional>
#include <type_traits>
#include <span>
#include <string>
#include <vector>

#include "corvane/corvane_resource.h"
#include "corvane/tests/test_image.h"
#include "tests/e2e/corvane_driver.h"
#include "tests/e2e/dialog_template.h"
#include "tests/e2e/driver.h"
#include "toolkit/byte_order.h"
#include "disc/image/disc_image.h"
#include "toolkit/file.h"
#include "toolkit/win32/text.h"

namespace {

using corvane::testing::Bytes;
using e2e::corvane::ClickTab;
using e2e::corvane::ComboEdit;
using e2e::corvane::ComboRows;
using e2e::corvane::ComboSelection;
using e2e::corvane::EnemyIndex;
using e2e::corvane::kFriendIndex;
using e2e::corvane::kMapIndex;
using e2e::corvane::kPreviewSide;
using e2e::corvane::kPreviewX;
using e2e::corvane::kPreviewY;
using e2e::corvane::ListSelection;
using e2e::corvane::MovePreviewIntoCorner;
using e2e::corvane::ScreenCorner;
using e2e::corvane::SelectedTab;
using e2e::corvane::SendTo;
using e2e::corvane::SquaresNotShown;
using e2e::corvane::TabDisplayArea;
using e2e::corvane::TabTexts;
using e2e::corvane::WritePreviewFiles;
using e2e::DialogTemplate;
using e2e::TemplateControl;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

constexpr const char* kImageName = "kessa.img";
constexpr std::size_t kEntdFiles = 4;
constexpr std::size_t kFileBytes = 81'920;
constexpr std::size_t kEventBytes = 640;
constexpr std::size_t kUnitBytes = 40;

// --- The image ----------------------------------------------------------------------

// Where a byte of the store lies in the image.
std::uint64_t ImageOffsetOf(std::size_t store_offset) {
  const auto lba = static_cast<disc::Lba>(corvane::kEntityFiles[0].first_lba +
                                             store_offset / disc::RawSectorLayout::kUserDataBytes);
  return disc::UserDataOffset(lba) + store_offset % disc::RawSectorLayout::kUserDataBytes;
}

// Sets one byte of the store as the image holds it.
void PatchStoreByte(const std::filesystem::path& image, std::size_t store_offset, std::uint8_t value) {
  auto file = toolkit::OpenFile(image, toolkit::FileAccess::ReadWriteImage);
  if (!file) throw std::runtime_error("cannot open the test image");
  const std::uint8_t byte[1] = {value};
  if (!(*file)->WriteAt(ImageOffsetOf(store_offset), byte)) throw std::runtime_error("cannot patch the test image");
}

std::size_t RecordOffset(std::size_t event, std::size_t slot) { return event * kEventBytes + slot * kUnitBytes; }

// The user data of the four files as the image holds them now.
Bytes StoreOfImage(const std::filesystem::path& image) {
  Bytes store(kEntdFiles * kFileBytes);
  const Bytes window = corvane::testing::PatternWindow(image);
  for (std::size_t i = 0; i < store.size(); ++i) {
    store[i] = window[static_cast<std::size_t>(ImageOffsetOf(i) - corvane::testing::kPatternBegin)];
  }
  return store;
}

// A code as the labels begin with it: two uppercase hexadecimal digits.
std::wstring HexCode(std::uint8_t code) {
  constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
  return {kDigits[code >> 4], kDigits[code & 0xF]};
}

// The program's dialog template of that name.
DialogTemplate CorvaneTemplate(const wchar_t* name) { return e2e::ReadDialogTemplate(KESSA_TOOL_CORVANE_EDITOR, name); }

// --- Corvane ---------------------------------------------------------------------------

constexpr DWORD kTabStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
constexpr DWORD kComboStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN;
constexpr DWORD kFieldStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;

void ExpectMessage(const e2e::MessageDialog& box, std::wstring_view text, std::wstring_view caption,
                   std::vector<int> buttons = {IDOK}) {
  EXPECT_EQ(box.Text(), text);
  EXPECT_EQ(box.Caption(), caption);
  EXPECT_EQ(box.Buttons(), buttons);
}

void AnswerMessage(const e2e::MessageDialog& box, std::wstring_view text, std::wstring_view caption,
                   std::vector<int> buttons = {IDOK}) {
  ExpectMessage(box, text, caption, buttons);
  box.Answer(buttons.front());
}

// Records of event 0 whose characters and jobs have labels worth seeing.
struct OverviewRow {
  std::uint8_t character;
  std::uint8_t job;
  const wchar_t* character_label;
  const wchar_t* job_label;
};
constexpr OverviewRow kOverviewRows[16] = {
    {0x00, 0x00, L"00 未定", L"00 ????????"},
    {0x83, 0x4A, L"83 ????????", L"4A 見習い戦士"},
    {0x4A, 0x4B, L"4A", L"4B アイテム士"},
    {0x80, 0x5D, L"80 男性汎用", L"5D ものまね士"},
    {0x81, 0x5E, L"81 女性汎用", L"5E チョコボ"},
    {0x82, 0x61, L"82 モンスター汎用", L"61 ゴブリン"},
    {0x11, 0x88, L"11 ダークナイト(汎用)", L"88 ドラゴン"},
    {0x14, 0x92, L"14 クレリック(汎用)", L"92 ジョブ予約"},
    {0x19, 0x95, L"19 天道士(汎用)", L"95 ジョブ予約"},
    {0x2F, 0x9B, L"2F ディバインナイト(汎用)", L"9B"},
    {0x34, 0xFD, L"34 ホーリーナイト(汎用)", L"FD"},
    {0x3A, 0xFE, L"3A ソルカノン(A)", L"FE ????"},
    {0x3F, 0xFF, L"3F かえん砲", L"FF ????"},
    {0x7F, 0x00, L"7F", L"00 ????????"},
    {0x84, 0x4A, L"84 ", L"4A 見習い戦士"},
    {0xFF, 0x61, L"FF", L"61 ゴブリン"},
};

template <class Pick>
std::vector<std::wstring> OverviewColumn(Pick pick) {
  std::vector<std::wstring> column;
  for (const OverviewRow& row : kOverviewRows) column.emplace_back(pick(row));
  return column;
}

// Corvane started in the test's workspace.
class Corvane : public e2e::corvane::Corvane {
 public:
  explicit Corvane(const e2e::Workspace& workspace) : e2e::corvane::Corvane(KESSA_TOOL_CORVANE_EDITOR, workspace) {}
};

class CorvaneFrameTest : public ::testing::Test {
 protected:
  std::filesystem::path Image() const { return workspace_ / kImageName; }

  // The game-size image with the pattern around the entity files, event 0 holding the
  // overview rows.
  void MakeGameImage() const {
    corvane::testing::MakeImage(Image(), disc::kGameImageBytes);
    for (std::size_t slot = 0; slot < 16; ++slot) {
      PatchStoreByte(Image(), RecordOffset(0, slot) + 0x00, kOverviewRows[slot].character);
      PatchStoreByte(Image(), RecordOffset(0, slot) + 0x0A, kOverviewRows[slot].job);
    }
  }

  e2e::Workspace workspace_;
};

TEST_F(CorvaneFrameTest, StartsCentredWithItsMenuStatusBarAndFrame) {
  Corvane corvane(workspace_);
  const e2e::Window& window = corvane.window();

  e2e::ExpectStartingFrame(window, 680, 586);

  const auto menu = e2e::MenuResource(KESSA_TOOL_CORVANE_EDITOR);
  ASSERT_EQ(menu.size(), 3u);
  EXPECT_EQ(menu[0].popup, L"ファイル");
  EXPECT_EQ(menu[0].id, 40001u);
  EXPECT_EQ(menu[0].text, L"ファイルを開く");
  EXPECT_FALSE(menu[0].checked);
  EXPECT_EQ(menu[1].popup, L"ファイル");
  EXPECT_EQ(menu[1].id, 40002u);
  EXPECT_EQ(menu[1].text, L"アプリケーションの終了");
  EXPECT_EQ(menu[2].popup, L"設定");
  EXPECT_EQ(menu[2].id, 40005u);
  EXPECT_EQ(menu[2].text, L"ファイルチェック");
  EXPECT_TRUE(menu[2].checked) << "the file check starts on";
  EXPECT_THAT(e2e::ManifestResource(KESSA_TOOL_CORVANE_EDITOR), ::testing::HasSubstr("manifestVersion=\"1.0\""));

  const std::vector<e2e::Window> children = window.Children();
  ASSERT_EQ(children.size(), 2u) << "status bar and frame";
  EXPECT_EQ(children[0].Id(), 200);
  EXPECT_EQ(children[0].Text(), L"Corvane 2007/4");
  EXPECT_EQ(children[1].handle(), corvane.frame().handle());
  EXPECT_TRUE(corvane.frame().IsVisible());
  EXPECT_EQ(corvane.frame().Placement().left, 0);
  EXPECT_EQ(corvane.frame().Placement().top, 0);

  window.ChooseMenuItem(IDM_FILE_EXIT);
  EXPECT_EQ(corvane.tool().WaitForExit(), 0);
}

TEST_F(CorvaneFrameTest, FrameTemplateHoldsEveryControlAtItsPlace) {
  const DialogTemplate frame = CorvaneTemplate(L"IDD_DIALOG1");
  EXPECT_EQ(frame.width(), 387);
  EXPECT_EQ(frame.height(), 314);
  EXPECT_EQ(frame.style & (WS_CHILD | WS_VISIBLE | WS_CAPTION), static_cast<DWORD>(WS_CHILD)) << "hidden, untitled child";
  EXPECT_EQ(frame.title, L"");
  EXPECT_EQ(frame.font, L"MS UI Gothic");
  EXPECT_EQ(frame.font_points, 10);

  const TemplateControl expected[] = {
      {L"SysTabControl32", 1001, {0, 0, 84, 312}, L"", kTabStyle | WS_GROUP},
      {L"SysTabControl32", 1002, {84, 0, 210, 312}, L"", kTabStyle},
      {L"ComboBox", 1003, {216, 18, 366, 312}, L"", kComboStyle},
      {L"ListBox", 1005, {216, 36, 288, 102}, L"", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LBS_NOTIFY},
      {L"ComboBox", 1004, {216, 108, 366, 312}, L"", kComboStyle},
      {L"Static", -1, {222, 6, 260, 14}, L"パーティーNo", WS_CHILD | WS_VISIBLE},
      {L"Button", 1006, {294, 72, 366, 102}, L"イメージを更新", WS_CHILD | WS_VISIBLE | WS_TABSTOP},
      {L"Button", 1096, {294, 36, 366, 66}, L"簡易設定", WS_CHILD | WS_VISIBLE | WS_TABSTOP},
  };
  ASSERT_EQ(frame.controls.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    const TemplateControl& control = frame.controls[i];
    EXPECT_EQ(_wcsicmp(control.window_class.c_str(), expected[i].window_class.c_str()), 0)
        << toolkit::win32::Narrow(control.window_class);
    EXPECT_EQ(static_cast<short>(control.id), expected[i].id);
    EXPECT_EQ(control.units.left, expected[i].units.left);
    EXPECT_EQ(control.units.top, expected[i].units.top);
    EXPECT_EQ(control.units.right, expected[i].units.right);
    EXPECT_EQ(control.units.bottom, expected[i].units.bottom);
    EXPECT_EQ(control.text, expected[i].text);
    EXPECT_EQ(control.style & expected[i].style, expected[i].style);
  }
  // The combo box kind is a two-bit field: CBS_DROPDOWNLIST would also pass the mask above.
  EXPECT_EQ(frame.controls[2].style & 3u, static_cast<DWORD>(CBS_DROPDOWN)) << "the event list has an edit field";
  EXPECT_EQ(frame.controls[4].style & 3u, static_cast<DWORD>(CBS_DROPDOWN)) << "the map list has an edit field";
  EXPECT_EQ(frame.controls[2].style & CBS_SORT, 0u) << "the event list keeps its row order";
  EXPECT_EQ(frame.controls[4].style & CBS_SORT, 0u) << "the map list keeps its row order";
  EXPECT_EQ(frame.controls[3].style & LBS_SORT, 0u) << "the slot list keeps its row order";
  EXPECT_EQ(frame.controls[1].style & WS_GROUP, 0u);
}

TEST_F(CorvaneFrameTest, OverviewTemplatesHoldSixteenNumberedFields) {
  const struct {
    const wchar_t* name;
    int first_id;
  } pages[] = {{L"IDD_DIALOG6", IDC_EDT_UNIT_01}, {L"IDD_DIALOG7", IDC_EDT_JOB_01}};
  for (const auto& page : pages) {
    SCOPED_TRACE(toolkit::win32::Narrow(page.name));
    const DialogTemplate dialog = CorvaneTemplate(page.name);
    EXPECT_EQ(dialog.width(), 81);
    EXPECT_EQ(dialog.height(), 296);
    EXPECT_EQ(dialog.style & (WS_CHILD | WS_VISIBLE | WS_CAPTION), static_cast<DWORD>(WS_CHILD));
    EXPECT_EQ(dialog.font, L"MS UI Gothic");
    EXPECT_EQ(dialog.font_points, 10);
    std::vector<const TemplateControl*> fields;
    std::vector<const TemplateControl*> labels;
    for (const TemplateControl& control : dialog.controls) {
      (control.window_class == L"Edit" ? fields : labels).push_back(&control);
    }
    ASSERT_EQ(fields.size(), 16u);
    ASSERT_EQ(labels.size(), 16u);
    for (int k = 0; k < 16; ++k) {
      SCOPED_TRACE(k);
      const TemplateControl& field = *fields[static_cast<std::size_t>(k)];
      EXPECT_EQ(field.id, page.first_id + k);
      EXPECT_EQ(field.units.left, 18);
      EXPECT_EQ(field.units.top, 6 + 18 * k);
      EXPECT_EQ(field.units.right, 18 + 54);
      EXPECT_EQ(field.units.bottom, 6 + 18 * k + 14);
      EXPECT_EQ(field.style & kFieldStyle, kFieldStyle);
      EXPECT_EQ((field.style & WS_GROUP) != 0, k == 0) << "the first field starts a group";
      const TemplateControl& label = *labels[static_cast<std::size_t>(k)];
      EXPECT_EQ(label.window_class, L"Static");
      EXPECT_EQ(label.text, (k < 9 ? L"0" : L"") + std::to_wstring(k + 1));
      EXPECT_EQ(label.units.left, 6);
      EXPECT_EQ(label.units.top, 6 + 18 * k);
      EXPECT_EQ(label.units.right, 6 + 9);
      EXPECT_EQ(label.units.bottom, 6 + 18 * k + 8);
    }
  }
}

TEST_F(CorvaneFrameTest, StartsWithFirstTabsAndRowsAndEmptyOverview) {
  Corvane corvane(workspace_);
  const DialogTemplate frame_template = CorvaneTemplate(L"IDD_DIALOG1");
  const e2e::TemplateDialog units(frame_template);

  // Every control of the frame where its template puts it; drop-down lists are as
  // high as their edit field while closed.
  for (const TemplateControl& control : frame_template.controls) {
    if (control.id == IDC_STATIC) continue;
    SCOPED_TRACE(control.id);
    const RECT pixels = units.Pixels(control.units);
    const RECT placed = corvane.Control(control.id).Placement();
    EXPECT_EQ(placed.left, pixels.left);
    EXPECT_EQ(placed.top, pixels.top);
    EXPECT_EQ(placed.right, pixels.right);
    if (control.window_class == L"ListBox") {
      EXPECT_LE(placed.bottom, pixels.bottom) << "shortened to whole rows";
    } else if (control.window_class != L"ComboBox") {
      EXPECT_EQ(placed.bottom, pixels.bottom);
    }
  }

  const e2e::Window list_tab = corvane.Control(IDC_TAB_LIST_PAGES);
  const e2e::Window edit_tab = corvane.Control(IDC_TAB_EDIT_PAGES);
  EXPECT_THAT(TabTexts(list_tab), ElementsAre(L"ユニット一覧", L"ジョブ一覧"));
  EXPECT_THAT(TabTexts(edit_tab), ElementsAre(L"01", L"02", L"03", L"04"));
  EXPECT_EQ(SelectedTab(list_tab), 0);
  EXPECT_EQ(SelectedTab(edit_tab), 0);

  const e2e::Window events = corvane.Control(IDC_CMB_EVENT);
  const std::vector<std::wstring> event_rows = ComboRows(events);
  ASSERT_EQ(event_rows.size(), 512u);
  EXPECT_EQ(event_rows[0], L"00");
  EXPECT_EQ(event_rows[97], L"97  アラグアイの森 2章");
  EXPECT_EQ(event_rows[511], L"511");
  EXPECT_EQ(ComboSelection(events), 0);
  EXPECT_EQ(events.Text(), L"00");

  const e2e::Window slots = corvane.Control(IDC_LST_SLOT);
  const std::vector<std::wstring> slot_rows = slots.ListItems();
  ASSERT_EQ(slot_rows.size(), 16u);
  EXPECT_EQ(slot_rows[0], L"ユニットNo1");
  EXPECT_EQ(slot_rows[9], L"ユニットNo10") << "not sorted";
  EXPECT_EQ(slot_rows[15], L"ユニットNo16");
  EXPECT_EQ(ListSelection(slots), 0);

  const e2e::Window maps = corvane.Control(IDC_CMB_MAP);
  const std::vector<std::wstring> map_rows = ComboRows(maps);
  ASSERT_EQ(map_rows.size(), 120u);
  EXPECT_EQ(map_rows[0], L"00 戦闘マップ");
  EXPECT_EQ(map_rows[119], L"77 ???? ※未完成フィールド");
  EXPECT_EQ(ComboSelection(maps), 0);
  EXPECT_EQ(maps.Text(), L"00 戦闘マップ");

  // The unit list page shown, the job list page hidden; both empty until the first refresh.
  const e2e::Window unit_page = corvane.UnitListPage();
  const e2e::Window job_page = corvane.JobListPage();
  EXPECT_TRUE(unit_page.IsVisible());
  EXPECT_FALSE(job_page.IsVisible());
  EXPECT_THAT(corvane.UnitLines(), ::testing::Each(std::wstring()));
  EXPECT_THAT(corvane.JobLines(), ::testing::Each(std::wstring()));

  // The list pages fill the left tab's display area; the edit pages stand 146 pixels
  // right of the right tab's display area.
  const RECT list_area = TabDisplayArea(list_tab);
  for (const e2e::Window& page : {unit_page, job_page}) {
    const RECT placed = page.Placement();
    EXPECT_EQ(placed.left, list_area.left);
    EXPECT_EQ(placed.top, list_area.top);
    EXPECT_EQ(placed.right, list_area.right);
    EXPECT_EQ(placed.bottom, list_area.bottom);
  }
  const RECT edit_area = TabDisplayArea(edit_tab);
  const int edit_page_controls[] = {1012, 1021, 1040, 1048};  // character, job, placement, raw bytes
  for (std::size_t i = 0; i < std::size(edit_page_controls); ++i) {
    SCOPED_TRACE(i);
    const e2e::Window page = corvane.PageWith(edit_page_controls[i]);
    const RECT placed = page.Placement();
    EXPECT_EQ(placed.left, edit_area.left + 146);
    EXPECT_EQ(placed.top, edit_area.top);
    EXPECT_EQ(placed.right - placed.left, edit_area.right - edit_area.left);
    EXPECT_EQ(placed.bottom - placed.top, edit_area.bottom - edit_area.top);
    EXPECT_EQ(page.IsVisible(), i == 0) << "the character page is shown first";
  }
}

TEST_F(CorvaneFrameTest, TabsSwitchTheirOwnPagesOnly) {
  Corvane corvane(workspace_);
  const e2e::Window list_tab = corvane.Control(IDC_TAB_LIST_PAGES);
  const e2e::Window edit_tab = corvane.Control(IDC_TAB_EDIT_PAGES);
  const std::vector<e2e::Window> edit_pages = {corvane.PageWith(1012), corvane.PageWith(1021),
                                               corvane.PageWith(1040), corvane.PageWith(1048)};
  const auto shown_edit_pages = [&] {
    std::vector<bool> shown;
    for (const e2e::Window& page : edit_pages) shown.push_back(page.IsVisible());
    return shown;
  };

  ClickTab(edit_tab, 2);
  EXPECT_EQ(SelectedTab(edit_tab), 2);
  EXPECT_THAT(shown_edit_pages(), ElementsAre(false, false, true, false)) << "only the placement page";
  EXPECT_TRUE(corvane.UnitListPage().IsVisible()) << "the left tab's page stays";

  ClickTab(list_tab, 1);
  EXPECT_FALSE(corvane.UnitListPage().IsVisible());
  EXPECT_TRUE(corvane.JobListPage().IsVisible());
  EXPECT_THAT(shown_edit_pages(), ElementsAre(false, false, true, false)) << "the placement page stays";

  for (int tab = 0; tab < 4; ++tab) {
    SCOPED_TRACE(tab);
    ClickTab(edit_tab, tab);
    std::vector<bool> expected(4, false);
    expected[static_cast<std::size_t>(tab)] = true;
    EXPECT_EQ(shown_edit_pages(), expected);
  }
  ClickTab(list_tab, 0);
  EXPECT_TRUE(corvane.UnitListPage().IsVisible());
  EXPECT_FALSE(corvane.JobListPage().IsVisible());
}

TEST_F(CorvaneFrameTest, OpensTheImageOnceAndShowsItsOverview) {
  MakeGameImage();
  Corvane corvane(workspace_);

  corvane.OpenImage(Image());
  EXPECT_EQ(corvane.UnitLines(), OverviewColumn([](const OverviewRow& row) { return row.character_label; }));
  EXPECT_EQ(corvane.JobLines(), OverviewColumn([](const OverviewRow& row) { return row.job_label; }));

  // A second open is refused before any dialog, and the store stays as loaded.
  AnswerMessage(corvane.OpenImageExpectingMessage(std::nullopt), L"すでに開いています。", L"メッセージ");
  corvane.ChooseEvent(0);
  EXPECT_EQ(corvane.UnitLines(), OverviewColumn([](const OverviewRow& row) { return row.character_label; }));

  // Another event refreshes both pages and keeps the slot.
  corvane.ChooseSlot(4);
  const Bytes store = StoreOfImage(Image());
  corvane.ChooseEvent(128);
  for (int slot = 0; slot < 16; ++slot) {
    SCOPED_TRACE(slot);
    const std::size_t record = RecordOffset(128, static_cast<std::size_t>(slot));
    EXPECT_EQ(corvane.UnitLines()[static_cast<std::size_t>(slot)].substr(0, 2),
              HexCode(store[record]));
    EXPECT_EQ(corvane.JobLines()[static_cast<std::size_t>(slot)].substr(0, 2),
              HexCode(store[record + 0x0A]));
  }
  EXPECT_EQ(ListSelection(corvane.Control(IDC_LST_SLOT)), 4);
}

TEST_F(CorvaneFrameTest, FileCheckRefusesAnImageOfAnotherSizeUntilTurnedOff) {
  corvane::testing::MakeImage(Image(), disc::kGameImageBytes + 1);
  PatchStoreByte(Image(), RecordOffset(0, 0), 0x80);
  Corvane corvane(workspace_);

  AnswerMessage(corvane.OpenImageExpectingMessage(Image()), L"Kessaのイメージファイルではありません。", L"メッセージ");
  corvane.window().Settle();
  EXPECT_EQ(corvane.UnitLines()[0], L"") << "nothing loaded";
  // Without an image, writing back asks for one.
  AnswerMessage(corvane.PressWriteBack(), L"Kessaのイメージファイルを開いてください。", L"メッセージ");

  corvane.ToggleFileCheck();
  corvane.OpenImage(Image());
  EXPECT_EQ(corvane.UnitLines()[0], L"80 男性汎用");
  AnswerMessage(corvane.OpenImageExpectingMessage(std::nullopt), L"すでに開いています。", L"メッセージ");
}

TEST_F(CorvaneFrameTest, FileCheckTurnedOffAndOnAgainRefusesOnceMore) {
  corvane::testing::MakeImage(Image(), disc::kGameImageBytes + 1);
  Corvane corvane(workspace_);
  corvane.ToggleFileCheck();
  corvane.ToggleFileCheck();
  AnswerMessage(corvane.OpenImageExpectingMessage(Image()), L"Kessaのイメージファイルではありません。", L"メッセージ");
}

TEST_F(CorvaneFrameTest, QuickSetupAndWriteBackChangeOnlyThoseBytesAndExportTheFiles) {
  MakeGameImage();
  const Bytes window_before = corvane::testing::PatternWindow(Image());
  Corvane corvane(workspace_);
  corvane.OpenImage(Image());

  // Quick setup on slot 3 of event 20, twice: the second changes nothing further.
  corvane.ChooseEvent(20);
  corvane.ChooseSlot(3);
  corvane.Press(IDC_BTN_QUICK_SETUP);
  corvane.Press(IDC_BTN_QUICK_SETUP);

  // No writes nothing.
  const e2e::MessageDialog declined = corvane.PressWriteBack();
  ExpectMessage(declined, L"イメージファイルに書き込みますか?", L"メッセージ", {IDYES, IDNO});
  declined.Answer(IDNO);
  corvane.window().Settle();
  EXPECT_EQ(corvane.tool().MessageBoxes().size(), 0u);
  EXPECT_EQ(corvane::testing::PatternWindow(Image()), window_before);
  EXPECT_FALSE(std::filesystem::exists(workspace_ / "ENTD1.ENT"));

  const e2e::MessageDialog question = corvane.PressWriteBack();
  question.Answer(IDYES);
  AnswerMessage(corvane.tool().WaitForMessageBox(), L"書き込みました。", L"メッセージ");

  // Record bytes 09h and 0Bh-16h of store offset 12,920 and nothing else.
  ASSERT_EQ(RecordOffset(20, 3), 12'920u);
  const std::pair<std::size_t, std::uint8_t> quick_setup[] = {
      {0x09, 8},    {0x0B, 0xFE}, {0x0C, 0xFE}, {0x0D, 0x01}, {0x0E, 0xFE}, {0x0F, 0x01}, {0x10, 0xFE},
      {0x11, 0x01}, {0x12, 0xFE}, {0x13, 0xFE}, {0x14, 0xFE}, {0x15, 0xFE}, {0x16, 0xFE},
  };
  Bytes expected = window_before;
  for (const auto& [offset, value] : quick_setup) {
    expected[static_cast<std::size_t>(ImageOffsetOf(RecordOffset(20, 3) + offset) - corvane::testing::kPatternBegin)] = value;
  }
  const Bytes window_after = corvane::testing::PatternWindow(Image());
  EXPECT_EQ(window_after, expected) << "headers, tails and every other byte untouched";
  EXPECT_EQ(std::filesystem::file_size(Image()), disc::kGameImageBytes);
  EXPECT_TRUE(corvane::testing::ZeroOutsideWindow(Image()));

  const Bytes store = StoreOfImage(Image());
  for (std::size_t file = 0; file < kEntdFiles; ++file) {
    SCOPED_TRACE(file);
    const Bytes exported = workspace_.ReadBytes("ENTD" + std::to_string(file + 1) + ".ENT");
    EXPECT_TRUE(exported == Bytes(store.begin() + static_cast<std::ptrdiff_t>(file * kFileBytes),
                                  store.begin() + static_cast<std::ptrdiff_t>((file + 1) * kFileBytes)))
        << "the export equals the user data of its sectors";
  }
}

TEST_F(CorvaneFrameTest, AnExportThatCannotBeCreatedIsNamedAfterTheImageWasWritten) {
  MakeGameImage();
  std::filesystem::create_directory(workspace_ / "ENTD2.ENT");  // no file can take its name
  Corvane corvane(workspace_);
  corvane.OpenImage(Image());
  corvane.Press(IDC_BTN_QUICK_SETUP);

  corvane.PressWriteBack().Answer(IDYES);
  AnswerMessage(corvane.tool().WaitForMessageBox(), L"ENTD2.ENT", L"生成 error");
  AnswerMessage(corvane.tool().WaitForMessageBox(), L"書き込みました。", L"メッセージ");
  EXPECT_EQ(StoreOfImage(Image())[0x09], 8) << "the image holds the written data";
  EXPECT_EQ(workspace_.ReadBytes("ENTD1.ENT").size(), 0u) << "created before the failure, left empty";
  EXPECT_FALSE(std::filesystem::exists(workspace_ / "ENTD3.ENT"));
}

TEST_F(CorvaneFrameTest, AnImageTooShortToWriteIsReportedNotWritten) {
  corvane::testing::MakeImage(Image(), disc::SectorOffset(60400));  // ends inside ENTD2.ENT
  const Bytes before = workspace_.ReadBytes(kImageName);
  Corvane corvane(workspace_);
  corvane.ToggleFileCheck();
  corvane.OpenImage(Image());
  corvane.Press(IDC_BTN_QUICK_SETUP);

  corvane.PressWriteBack().Answer(IDYES);
  const e2e::MessageDialog error = corvane.tool().WaitForMessageBox();
  EXPECT_EQ(error.Caption(), L"エラー");
  EXPECT_THAT(toolkit::win32::Narrow(error.Text()), ::testing::StartsWith("イメージファイルに書き込めませんでした。"));
  error.Answer(IDOK);
  corvane.window().Settle();
  EXPECT_EQ(corvane.tool().MessageBoxes().size(), 0u) << "no \"書き込みました。\" after a failed write";
  EXPECT_TRUE(workspace_.ReadBytes(kImageName) == before);
  EXPECT_FALSE(std::filesystem::exists(workspace_ / "ENTD1.ENT"));
}

// True while the window has the keyboard focus of its thread.
bool HasFocus(const e2e::Window& window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  return GetGUIThreadInfo(GetWindowThreadProcessId(window.handle(), nullptr), &info) && info.hwndFocus == window.handle();
}

TEST_F(CorvaneFrameTest, EventTextThatMatchesNoRowKeepsThePreviousEvent) {
  MakeGameImage();
  Corvane corvane(workspace_);
  corvane.OpenImage(Image());
  corvane.ChooseEvent(5);
  const std::vector<std::wstring> lines = corvane.UnitLines();
  const e2e::Window events = corvane.Control(IDC_CMB_EVENT);
  const std::wstring event_label = events.Text();

  // Click into the list's edit field and type text that names no row. Windows of other
  // programs may take the focus meanwhile, which puts the row back: then type again.
  const e2e::Window edit = ComboEdit(events);
  const auto type_text = [&] {
    SendTo(edit.handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    SendTo(edit.handle(), WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    SendTo(edit.handle(), EM_SETSEL, 0, -1);
    edit.Type(L"zz");
    corvane.window().Settle();
    return HasFocus(edit) && edit.Text() == L"zz";
  };
  bool typed = false;
  for (int tries = 0; tries < 5 && !typed; ++tries) typed = type_text();
  ASSERT_TRUE(typed) << "the edit field kept losing the focus";
  ASSERT_EQ(ComboSelection(events), CB_ERR) << "typed text leaves the list without a selected row";
  EXPECT_EQ(corvane.UnitLines(), lines) << "nothing refreshed";

  // Quick setup still works on the event in use; the list shows it again once it has
  // lost the focus.
  corvane.Press(IDC_BTN_QUICK_SETUP);
  EXPECT_EQ(events.Text(), event_label);
  EXPECT_EQ(ComboSelection(events), 5);
  corvane.PressWriteBack().Answer(IDYES);
  AnswerMessage(corvane.tool().WaitForMessageBox(), L"書き込みました。", L"メッセージ");
  EXPECT_EQ(StoreOfImage(Image())[RecordOffset(5, 0) + 0x09], 8);
}

// --- The map preview ------------------------------------------------------------------

TEST_F(CorvaneFrameTest, PreviewShowsTheEventsUnitsOnTheChosenMap) {
  MakeGameImage();
  WritePreviewFiles(workspace_);
  // Event 0: a friend at (4, 0), an enemy in slot 5 at (6, 4), an enemy bit without a
  // character at (8, 5), slots 8 and 9 on one square (9 is an enemy), a friend in the top
  // right corner and a unit off the grid.
  struct Unit {
    std::size_t slot;
    std::uint8_t character, flags, x, y;
  };
  const Unit units[] = {{0, 0x01, 0x00, 4, 0},  {5, 0x02, 0x10, 6, 4},  {2, 0x00, 0x10, 8, 5},
                        {8, 0x03, 0x00, 10, 2}, {9, 0x04, 0x10, 10, 2}, {7, 0x05, 0x00, 17, 17},
                        {3, 0x06, 0x10, 30, 1}};
  for (std::size_t slot = 0; slot < 16; ++slot) {
    PatchStoreByte(Image(), RecordOffset(0, slot), 0);
    PatchStoreByte(Image(), RecordOffset(1, slot), 0);  // event 1 has no units
  }
  for (const Unit& unit : units) {
    PatchStoreByte(Image(), RecordOffset(0, unit.slot) + 0x00, unit.character);
    PatchStoreByte(Image(), RecordOffset(0, unit.slot) + 0x18, unit.flags);
    PatchStoreByte(Image(), RecordOffset(0, unit.slot) + 0x19, unit.x);
    PatchStoreByte(Image(), RecordOffset(0, unit.slot) + 0x1A, unit.y);
  }

  Corvane corvane(workspace_);
  // No control or page stands on the preview, not even a column of it.
  const RECT preview{kPreviewX, kPreviewY, kPreviewX + kPreviewSide, kPreviewY + kPreviewSide};
  for (const e2e::Window& child : corvane.frame().Children()) {
    const RECT placed = child.Placement();
    RECT overlap{};
    ASSERT_FALSE(IntersectRect(&overlap, &placed, &preview))
        << "control " << child.Id() << " reaches " << placed.right << ", " << placed.bottom;
  }
  MovePreviewIntoCorner(corvane, ScreenCorner::BottomRight);
  // Map row 0 shows its picture without markers, before and after the load.
  EXPECT_EQ(SquaresNotShown(corvane.frame(), {{4, 0, kMapIndex[0]}, {17, 17, kMapIndex[0]}}), "none");
  corvane.OpenImage(Image());
  EXPECT_EQ(SquaresNotShown(corvane.frame(), {{4, 0, kMapIndex[0]}, {6, 4, kMapIndex[0]}}), "none");

  corvane.ChooseMap(1);
  EXPECT_EQ(SquaresNotShown(corvane.frame(), {{4, 0, kFriendIndex},
                                             {6, 4, EnemyIndex(6)},
                                             {8, 5, kMapIndex[1]},
                                             {10, 2, EnemyIndex(10)},
                                             {17, 17, kFriendIndex},
                                             {4, 17, kMapIndex[1]},
                                             {12, 12, kMapIndex[1]}}),
            "none");

  // Another event without units clears the markers; back on event 0 they return.
  corvane.ChooseEvent(1);
  EXPECT_EQ(SquaresNotShown(corvane.frame(), {{4, 0, kMapIndex[1]}, {6, 4, kMapIndex[1]}, {10, 2, kMapIndex[1]}}),
            "none");
  corvane.ChooseEvent(0);
  EXPECT_EQ(SquaresNotShown(corvane.frame(), {{4, 0, kFriendIndex}, {6, 4, EnemyIndex(6)}}), "none");

  // A map whose file is missing leaves the picture as it was.
  corvane.ChooseMap(2);
  EXPECT_EQ(SquaresNotShown(corvane.frame(), {{4, 0, kFriendIndex}, {6, 4, EnemyIndex(6)}, {12, 12, kMapIndex[1]}}),
            "none");
  corvane.ChooseMap(0);
  EXPECT_EQ(SquaresNotShown(corvane.frame(), {{4, 0, kMapIndex[0]}, {6, 4, kMapIndex[0]}}), "none");
}

}  // namespace
