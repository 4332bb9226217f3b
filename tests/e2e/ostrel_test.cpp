// Ostrel as a user meets it: start-up, opening a unit image file, choosing slots and
// palettes, storing bitmaps and palettes, saving bitmaps and the whole file, and ending.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/driver.h"  // brings windows.h, which commctrl.h needs first

#include <commctrl.h>

#include "tests/e2e/list_checks.h"
#include "toolkit/bitmap16.h"
#include "toolkit/game_color.h"
#include "toolkit/testing/pixel_picture.h"
#include "toolkit/win32/text.h"
#include "demo/demo_unit_image.h"
#include "unitimage/display_bitmap.h"
#include "unitimage/ostrel_messages.h"
#include "unitimage/ostrel_resource.h"
#include "unitimage/slot_store.h"
#include "unitimage/slot_table.h"
#include "unitimage/tests/unit_image_fixture.h"
#include "unitimage/unit_image_file.h"

namespace {

using e2e::Bytes;
using ::testing::ElementsAre;
using unitimage::kSlotTable;
using unitimage::PaletteChoice;
using unitimage::testing::BitmapFileWithHeader;
using unitimage::testing::PaletteFile;

// The picture rectangle as the screen shows it, top row first.
using Picture = std::vector<toolkit::Rgb>;

constexpr const char* kListName = "unitNo.txt";
constexpr const char* kUnitFileName = "units.bin";
constexpr const wchar_t* kTitle = L"Ostrel";
constexpr int kPictureWidth = 72;
constexpr int kPictureHeight = 120;

// Slots of each kind: three palettes, two, one.
constexpr std::size_t kThreePaletteSlot = 70;
constexpr std::size_t kTwoPaletteSlot = 78;
constexpr std::size_t kOnePaletteSlot = 5;
constexpr std::size_t kWideSlot = 62;  // 48 x 48, three palettes

// The label of a slot; labels sort into slot order.
std::wstring SlotLabel(std::size_t slot) {
  std::wstring number = std::to_wstring(slot);
  if (number.size() < 2) number.insert(number.begin(), L'0');
  return number + L" unit " + std::to_wstring(kSlotTable[slot].width) + L"x" + std::to_wstring(kSlotTable[slot].height);
}

// The 82 labels written last slot first, so a line's place in the file is not its slot.
template <std::size_t... I>
void WriteReversedLabels(const e2e::Workspace& workspace, std::index_sequence<I...>) {
  const std::array<std::wstring, sizeof...(I)> labels{SlotLabel(sizeof...(I) - 1 - I)...};
  workspace.WriteListFile(kListName, {std::wstring_view(labels[I])...});
}

std::wstring Wide(std::string_view utf8) { return toolkit::win32::Widen(utf8); }

// What Ostrel shows for a slot and choice, as the bytes "ｾｰﾌﾞBMP" must write.
Bytes SlotBitmap(const Bytes& unitFile, std::size_t slot, PaletteChoice choice) {
  const auto file = unitimage::UnitImageFile::FromBytes(unitFile, "expected").value();
  unitimage::DisplayBitmap display;
  if (!unitimage::ShowSlot(file, slot, choice, display)) throw std::logic_error("slot cannot be shown");
  return unitimage::EncodeSlotBitmap(display).value();
}

// A 16-colour bitmap file of an asymmetric picture in distinct colours.
Bytes PictureBitmap(int width, int height) {
  return unitimage::testing::BitmapFile(toolkit::testing::AsymmetricPicture(width, height),
                                        toolkit::testing::DistinctColors());
}

// Colours unlike the demo file's and unlike DistinctColors.
toolkit::Colors16 OtherColors() {
  toolkit::Colors16 colors{};
  for (std::size_t i = 0; i < colors.size(); ++i) {
    colors[i] = {static_cast<std::uint8_t>(255 - 8 * i), static_cast<std::uint8_t>(16 * i),
                 static_cast<std::uint8_t>(40 + 4 * i)};
  }
  return colors;
}

LRESULT SendTo(const e2e::Window& window, UINT message, WPARAM wparam = 0, LPARAM lparam = 0) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(window.handle(), message, wparam, lparam, SMTO_NORMAL,
                           static_cast<UINT>(e2e::kStepTimeout.count()), &result)) {
    throw e2e::DriverError("the window did not answer message " + std::to_string(message));
  }
  return static_cast<LRESULT>(result);
}

bool IsChecked(const e2e::Window& button) { return SendTo(button, BM_GETCHECK) == BST_CHECKED; }

// Where the window sits clear of the file dialogs and message boxes, which open centred.
POINT ClearCorner() { return {GetSystemMetrics(SM_CXSCREEN) - 250, 0}; }

// The colours on screen of the picture rectangle, top row first.
std::vector<toolkit::Rgb> CaptureClientPixels(const e2e::Window& window, int width, int height) {
  POINT origin{0, 0};
  ClientToScreen(window.handle(), &origin);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  const BOOL copied = BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY);
  GdiFlush();
  std::vector<toolkit::Rgb> pixels;
  if (copied && bits != nullptr) {
    const auto* words = static_cast<const std::uint32_t*>(bits);
    for (int i = 0; i < width * height; ++i) {
      const std::uint32_t w = words[i];
      pixels.push_back({static_cast<std::uint8_t>(w >> 16), static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w)});
    }
  }
  SelectObject(memory, previous);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  if (pixels.empty()) throw e2e::DriverError("the screen could not be read");
  return pixels;
}

// Pixel (x, y) of a slot as the game stores it, in the colours of the chosen palette.
toolkit::Rgb SlotPixel(const Bytes& unitFile, std::size_t slot, PaletteChoice choice, std::uint32_t x, std::uint32_t y) {
  const unitimage::UnitSlot& s = kSlotTable[slot];
  const std::uint8_t pair = unitFile[s.RowOffset(y) + x / 2];
  const std::uint32_t index = x % 2 == 0 ? (pair & 0x0F) : (pair >> 4);
  const std::uint32_t palette = unitimage::CurrentPaletteOffset(s, choice).value();
  const auto word = static_cast<toolkit::GameColor>(unitFile[palette + 2 * index] | unitFile[palette + 2 * index + 1] << 8);
  return toolkit::FromGameColor(word);
}

// The slot's pixels and where they must appear in the 72 x 120 picture: the picture
// pixel nearest to each slot pixel's centre, which every stretch maps to that pixel.
std::string PictureDifference(const std::vector<toolkit::Rgb>& picture, const Bytes& unitFile, std::size_t slot,
                              PaletteChoice choice) {
  const unitimage::UnitSlot& s = kSlotTable[slot];
  for (std::uint32_t y = 0; y < s.height; ++y) {
    for (std::uint32_t x = 0; x < s.width; ++x) {
      const std::uint32_t px = (2 * x + 1) * kPictureWidth / (2 * s.width);
      const std::uint32_t py = (2 * y + 1) * kPictureHeight / (2 * s.height);
      const toolkit::Rgb expected = SlotPixel(unitFile, slot, choice, x, y);
      const toolkit::Rgb shown = picture[py * kPictureWidth + px];
      if (!(shown == expected)) {
        return "slot pixel " + std::to_string(x) + ", " + std::to_string(y) + " shown at " + std::to_string(px) + ", " +
               std::to_string(py) + " as " + std::to_string(shown.red) + "/" + std::to_string(shown.green) + "/" +
               std::to_string(shown.blue) + " instead of " + std::to_string(expected.red) + "/" +
               std::to_string(expected.green) + "/" + std::to_string(expected.blue);
      }
    }
  }
  return "none";
}

// The file-name box of the open or save dialog on screen.
std::wstring DialogFileName(const e2e::Tool& tool) {
  constexpr int kFileNameComboId = 0x47C;
  constexpr int kFileNameEditId = 0x480;
  for (const e2e::Window& dialog : tool.TopLevelWindows()) {
    if (dialog.ClassName() != L"#32770") continue;
    for (const e2e::Window& child : dialog.Children()) {
      if (child.Id() == kFileNameEditId) return child.Text();
      if (child.Id() != kFileNameComboId) continue;
      for (const e2e::Window& part : child.Children()) {
        if (_wcsicmp(part.ClassName().c_str(), L"Edit") == 0) return part.Text();
      }
      return child.Text();
    }
  }
  throw e2e::DriverError("no file dialog is on screen");
}

// Ostrel's window and the steps a user takes in it.
class Ostrel {
 public:
  explicit Ostrel(const e2e::Workspace& workspace)
      : workspace_(workspace),
        tool_(e2e::Tool::Start(KESSA_TOOL_OSTREL, workspace)),
        window_(tool_.WaitForMainWindow(L"2007/1", kTitle)) {}

  e2e::Tool& tool() { return tool_; }
  const e2e::Window& window() const { return window_; }
  e2e::Window List() const { return window_.Child(IDC_LST_SLOTS); }
  e2e::Window Control(int id) const { return window_.Child(id); }
  e2e::Window PaletteButton(std::size_t number) const { return window_.Child(IDC_RDO_PALETTE1 + static_cast<int>(number) - 1); }

  // "UNIT", then the file chosen in the open dialog.
  void OpenUnitFile(std::string_view name) {
    window_.ChooseMenuItem(IDM_FILE_UNIT);
    Choose(name);
  }
  // Selects the list item at a sorted position and sends the notification a click
  // sends. (A synthesised click is not used: with every test sharing one X display, the
  // real pointer's moves reach the list box while it holds the capture and move the
  // selection.)
  void SelectPosition(std::size_t position) {
    const e2e::Window list = List();
    SendTo(list, LB_SETCURSEL, position);
    SendTo(window_, WM_COMMAND, MAKEWPARAM(IDC_LST_SLOTS, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list.handle()));
    window_.Settle();
    if (SelectedPosition() != position) {
      throw e2e::DriverError("list position " + std::to_string(position) + " was not selected");
    }
  }
  void ClickPalette(std::size_t number) {
    PaletteButton(number).Click();
    window_.Settle();
  }
  // A push button, then the file chosen in its dialog.
  void PressAndChoose(int button, std::string_view name) {
    Control(button).Click();
    Choose(name);
  }
  // A push button, then the file chosen in its save dialog, which asks before replacing it.
  void PressAndReplace(int button, std::string_view name) {
    Control(button).Click();
    const e2e::FileDialog dialog = tool_.WaitForFileDialog();
    auto confirmed = std::async(std::launch::async, [this] {
      const e2e::MessageDialog question = tool_.WaitForMessageBox();
      question.Answer(IDYES);
    });
    dialog.ChooseFile(workspace_ / name);
    confirmed.get();
    window_.Settle();
  }
  // What "ｾｰﾌﾞBMP" writes for the picture shown now.
  Bytes SavedPicture(std::string_view name) {
    PressAndChoose(IDC_BTN_SAVE_BMP, name);
    return workspace_.ReadBytes(name);
  }
  // Moves the window where none of the tool's other windows can cover it.
  void MoveClear() {
    const POINT corner = ClearCorner();
    SetWindowPos(window_.handle(), HWND_TOPMOST, corner.x, corner.y, 0, 0, SWP_NOSIZE);
    window_.Settle();
  }
  // Polls the picture on screen until check finds no difference ("none") or the step's
  // time has passed; returns check's last answer.
  std::string WaitForPicture(const std::function<std::string(const Picture&)>& check) const {
    return e2e::WaitForNoDifference([&] { return check(CaptureClientPixels(window_, kPictureWidth, kPictureHeight)); });
  }

  // The three palette buttons: enabled and checked.
  std::array<bool, 3> PaletteEnabled() const {
    return {PaletteButton(1).IsEnabled(), PaletteButton(2).IsEnabled(), PaletteButton(3).IsEnabled()};
  }
  std::array<bool, 3> PaletteChecked() const {
    return {IsChecked(PaletteButton(1)), IsChecked(PaletteButton(2)), IsChecked(PaletteButton(3))};
  }
  std::size_t SelectedPosition() const { return static_cast<std::size_t>(SendTo(List(), LB_GETCURSEL)); }

 private:
  void Choose(std::string_view name) {
    tool_.WaitForFileDialog().ChooseFile(workspace_ / name);
    window_.Settle();
  }

  const e2e::Workspace& workspace_;
  e2e::Tool tool_;
  e2e::Window window_;
};

class OstrelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteReversedLabels(workspace_, std::make_index_sequence<unitimage::kSlotCount>());
    workspace_.WriteBytes(kUnitFileName, demo_);
  }

  void ExpectMessage(e2e::Tool& tool, std::string_view text, std::string_view caption) {
    const e2e::MessageDialog box = tool.WaitForMessageBox();
    EXPECT_EQ(box.Text(), Wide(text));
    EXPECT_EQ(box.Caption(), Wide(caption));
    EXPECT_THAT(box.Buttons(), ElementsAre(IDOK));
    box.Answer(IDOK);
  }

  e2e::Workspace workspace_;
  const Bytes demo_ = demo::BuildDemoUnitImageFile();
};

constexpr std::array<bool, 3> kAllEnabled{true, true, true};
constexpr std::array<bool, 3> kFirstTwoEnabled{true, true, false};
constexpr std::array<bool, 3> kFirstEnabled{true, false, false};
constexpr std::array<bool, 3> kNoneChecked{false, false, false};
constexpr std::array<bool, 3> kFirstChecked{true, false, false};

TEST_F(OstrelTest, StartsWithItsLabelsAndEveryControlDisabled) {
  Ostrel ostrel(workspace_);
  const e2e::Window& window = ostrel.window();

  e2e::ExpectStartingFrame(window, 240, 240);

  struct Expected {
    int id;
    const wchar_t* window_class;
    RECT placement;  // left, top, right, bottom
    const wchar_t* text;
    LONG style;  // bits that must be set
  };
  const Expected expected[] = {
      {IDC_STATUS_BAR, L"msctls_statusbar32", {}, L"Ostrel 2007/4", WS_CHILD | WS_VISIBLE | CCS_BOTTOM},
      {IDC_LST_SLOTS, L"ListBox", {74, 0, 234, 92}, L"", WS_CHILD | WS_VISIBLE | LBS_NOTIFY | LBS_SORT},
      {IDC_RDO_PALETTE1, L"Button", {0, 122, 74, 138}, L"ﾊﾟﾚｯﾄ1", BS_AUTORADIOBUTTON},
      {IDC_RDO_PALETTE2, L"Button", {0, 138, 74, 154}, L"ﾊﾟﾚｯﾄ2", BS_AUTORADIOBUTTON},
      {IDC_RDO_PALETTE3, L"Button", {0, 154, 74, 170}, L"ﾊﾟﾚｯﾄ3", BS_AUTORADIOBUTTON},
      {IDC_BTN_PALETTE, L"Button", {74, 92, 154, 130}, L"ﾊﾟﾚｯﾄ", BS_PUSHBUTTON},
      {IDC_BTN_BITMAP, L"Button", {154, 92, 234, 130}, L"ﾋﾞｯﾄﾏｯﾌﾟ", BS_PUSHBUTTON},
      {IDC_BTN_SAVE_BMP, L"Button", {74, 130, 154, 168}, L"ｾｰﾌﾞBMP", BS_PUSHBUTTON},
      {IDC_BTN_SAVE_BIN, L"Button", {154, 130, 234, 168}, L"ｾｰﾌﾞBIN", BS_PUSHBUTTON},
  };
  const std::vector<e2e::Window> children = window.Children();
  ASSERT_EQ(children.size(), std::size(expected)) << "status bar, list box and seven buttons";
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    const e2e::Window& control = children[i];
    EXPECT_EQ(control.Id(), expected[i].id) << "created in this order";
    EXPECT_EQ(_wcsicmp(control.ClassName().c_str(), expected[i].window_class), 0) << control.ClassName().c_str();
    EXPECT_EQ(control.Style() & expected[i].style, expected[i].style);
    EXPECT_EQ(control.Style() & WS_TABSTOP, 0) << "no tab stops";
    if (control.Id() == IDC_STATUS_BAR) {
      EXPECT_EQ(control.Text(), expected[i].text);
      EXPECT_EQ(control.Placement().bottom, window.ClientRect().bottom) << "at the bottom of the window";
      continue;
    }
    const RECT placement = control.Placement();
    EXPECT_EQ(placement.left, expected[i].placement.left);
    EXPECT_EQ(placement.top, expected[i].placement.top);
    EXPECT_EQ(placement.right, expected[i].placement.right);
    if (control.Id() == IDC_LST_SLOTS) {
      // Without LBS_NOINTEGRALHEIGHT the list box drops the part row at its foot.
      EXPECT_LE(placement.bottom, expected[i].placement.bottom);
      EXPECT_GT(placement.bottom, expected[i].placement.bottom - static_cast<LONG>(SendTo(control, LB_GETITEMHEIGHT)));
    } else {
      EXPECT_EQ(placement.bottom, expected[i].placement.bottom);
    }
    if (control.Id() != IDC_LST_SLOTS) {
      EXPECT_EQ(control.Text(), expected[i].text);
    }
    EXPECT_FALSE(control.IsEnabled()) << "nothing works before a unit image file is open";
  }
  EXPECT_EQ(ostrel.PaletteChecked(), kNoneChecked);

  std::vector<std::wstring> sorted;
  for (std::size_t slot = 0; slot < unitimage::kSlotCount; ++slot) sorted.push_back(SlotLabel(slot));
  EXPECT_EQ(ostrel.List().ListItems(), sorted) << "the reversed lines appear sorted";
  EXPECT_EQ(ostrel.SelectedPosition(), static_cast<std::size_t>(LB_ERR)) << "nothing selected yet";

  const auto menu = e2e::MenuResource(KESSA_TOOL_OSTREL);
  ASSERT_EQ(menu.size(), 2u);
  EXPECT_EQ(menu[0].popup, L"FILE");
  EXPECT_EQ(menu[0].id, static_cast<UINT>(IDM_FILE_UNIT));
  EXPECT_EQ(menu[0].text, L"UNIT");
  EXPECT_EQ(menu[1].popup, L"FILE");
  EXPECT_EQ(menu[1].id, static_cast<UINT>(IDM_FILE_END));
  EXPECT_EQ(menu[1].text, L"END");
  EXPECT_TRUE(menu[0].enabled && menu[1].enabled);
  EXPECT_EQ(e2e::ManifestResource(KESSA_TOOL_OSTREL), e2e::kPlainManifest);
}

TEST_F(OstrelTest, UnitOpensTheFileAndShowsSlotZeroWithPaletteOne) {
  Ostrel ostrel(workspace_);
  ostrel.MoveClear();
  ostrel.OpenUnitFile(kUnitFileName);

  EXPECT_EQ(ostrel.SelectedPosition(), 0u);
  EXPECT_TRUE(ostrel.List().IsEnabled());
  for (int button : {IDC_BTN_PALETTE, IDC_BTN_BITMAP, IDC_BTN_SAVE_BMP, IDC_BTN_SAVE_BIN}) {
    EXPECT_TRUE(ostrel.Control(button).IsEnabled()) << button;
  }
  EXPECT_EQ(ostrel.PaletteEnabled(), kFirstEnabled) << "slot 0 has one palette";
  EXPECT_EQ(ostrel.PaletteChecked(), kFirstChecked);

  EXPECT_EQ(ostrel.WaitForPicture([&](const Picture& picture) { return PictureDifference(picture, demo_, 0, 0); }),
            "none")
      << "slot 0, three times its size, at the top left";
  // A 24 x 40 slot fills the rectangle exactly: each of its pixels is a 3 x 3 block.
  EXPECT_EQ(ostrel.WaitForPicture([&](const Picture& picture) -> std::string {
    for (int y = 0; y < kPictureHeight; ++y) {
      for (int x = 0; x < kPictureWidth; ++x) {
        if (!(picture[static_cast<std::size_t>(y * kPictureWidth + x)] ==
              SlotPixel(demo_, 0, 0, static_cast<std::uint32_t>(x / 3), static_cast<std::uint32_t>(y / 3)))) {
          return "picture pixel " + std::to_string(x) + ", " + std::to_string(y);
        }
      }
    }
    return "none";
  }),
            "none");

  const Bytes saved = ostrel.SavedPicture("slot0.bmp");
  EXPECT_EQ(saved.size(), 598u);
  EXPECT_TRUE(saved == SlotBitmap(demo_, 0, 0)) << "ｾｰﾌﾞBMP writes the slot shown";
}

TEST_F(OstrelTest, WideSlotIsStretchedIntoTheSameRectangle) {
  Ostrel ostrel(workspace_);
  ostrel.MoveClear();
  ostrel.OpenUnitFile(kUnitFileName);
  ostrel.SelectPosition(kWideSlot);
  ostrel.ClickPalette(3);
  const auto wide_slot_shown = [&](const Picture& picture) { return PictureDifference(picture, demo_, kWideSlot, 2); };
  EXPECT_EQ(ostrel.WaitForPicture(wide_slot_shown), "none");

  // The picture is painted again when the window is uncovered.
  InvalidateRect(ostrel.window().handle(), nullptr, TRUE);
  ostrel.window().Settle();
  EXPECT_EQ(ostrel.WaitForPicture(wide_slot_shown), "none");

  const Bytes saved = ostrel.SavedPicture("wide.bmp");
  EXPECT_EQ(saved.size(), 1270u) << "the slot's own size, not the picture's";
  EXPECT_TRUE(saved == SlotBitmap(demo_, kWideSlot, 2));
}

// One step of the user's and what the window must show after it.
struct PaletteStep {
  enum Action { Select, ClickPalette, OpenAgain } action;
  std::size_t argument;  // list position or palette button number
  std::array<bool, 3> enabled;
  std::array<bool, 3> checked;
  std::size_t shownSlot;
  PaletteChoice shownChoice;
};

struct PaletteCase {
  const char* name;
  std::vector<PaletteStep> steps;
};

class OstrelPaletteTest : public OstrelTest, public ::testing::WithParamInterface<PaletteCase> {};

TEST_P(OstrelPaletteTest, ButtonsFollowTheSlotsPalettes) {
  Ostrel ostrel(workspace_);
  ostrel.OpenUnitFile(kUnitFileName);
  int step = 0;
  for (const PaletteStep& s : GetParam().steps) {
    SCOPED_TRACE("step " + std::to_string(++step));
    switch (s.action) {
      case PaletteStep::Select: ostrel.SelectPosition(s.argument); break;
      case PaletteStep::ClickPalette: ostrel.ClickPalette(s.argument); break;
      case PaletteStep::OpenAgain: ostrel.OpenUnitFile(kUnitFileName); break;
    }
    EXPECT_EQ(ostrel.PaletteEnabled(), s.enabled);
    EXPECT_EQ(ostrel.PaletteChecked(), s.checked);
    EXPECT_EQ(ostrel.SelectedPosition(), s.shownSlot);
    EXPECT_TRUE(ostrel.SavedPicture("step" + std::to_string(step) + ".bmp") ==
                SlotBitmap(demo_, s.shownSlot, s.shownChoice))
        << "shows slot " << s.shownSlot << " with palette " << s.shownChoice + 1;
  }
}

constexpr std::array<bool, 3> Checked(std::size_t number) {
  return {number == 1, number == 2, number == 3};
}

INSTANTIATE_TEST_SUITE_P(
    Slots, OstrelPaletteTest,
    ::testing::Values(
        PaletteCase{"ThreePalettesThenTwoMovesTheCheckToPaletteOne",
                    {{PaletteStep::Select, kThreePaletteSlot, kAllEnabled, kFirstChecked, kThreePaletteSlot, 0},
                     {PaletteStep::ClickPalette, 3, kAllEnabled, Checked(3), kThreePaletteSlot, 2},
                     {PaletteStep::Select, kTwoPaletteSlot, kFirstTwoEnabled, kFirstChecked, kTwoPaletteSlot, 0},
                     {PaletteStep::ClickPalette, 2, kFirstTwoEnabled, Checked(2), kTwoPaletteSlot, 1}}},
        PaletteCase{"OnePaletteBetweenThreePaletteSlotsLeavesPaletteOne",
                    {{PaletteStep::Select, kThreePaletteSlot, kAllEnabled, kFirstChecked, kThreePaletteSlot, 0},
                     {PaletteStep::ClickPalette, 2, kAllEnabled, Checked(2), kThreePaletteSlot, 1},
                     {PaletteStep::Select, kOnePaletteSlot, kFirstEnabled, kFirstChecked, kOnePaletteSlot, 0},
                     {PaletteStep::Select, kWideSlot, kAllEnabled, kFirstChecked, kWideSlot, 0}}},
        PaletteCase{"SecondUnitFileStartsAtTheFirstItemWithPaletteOne",
                    {{PaletteStep::Select, kThreePaletteSlot, kAllEnabled, kFirstChecked, kThreePaletteSlot, 0},
                     {PaletteStep::ClickPalette, 3, kAllEnabled, Checked(3), kThreePaletteSlot, 2},
                     {PaletteStep::OpenAgain, 0, kFirstEnabled, kFirstChecked, 0, 0}}}),
    [](const auto& test) { return std::string(test.param.name); });

// A file offered to "ﾋﾞｯﾄﾏｯﾌﾟ" or "ﾊﾟﾚｯﾄ" and refused with its message.
struct RefusalCase {
  const char* name;
  std::size_t slot;
  int button;
  Bytes file;
  std::string message;
  std::string caption;
};

class OstrelRefusalTest : public OstrelTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(OstrelRefusalTest, RefusedFileLeavesTheSlotAsItWas) {
  const RefusalCase& c = GetParam();
  workspace_.WriteBytes("offered", c.file);
  Ostrel ostrel(workspace_);
  ostrel.OpenUnitFile(kUnitFileName);
  ostrel.SelectPosition(c.slot);

  ostrel.Control(c.button).Click();
  ostrel.tool().WaitForFileDialog().ChooseFile(workspace_ / "offered");
  ExpectMessage(ostrel.tool(), c.message, c.caption);

  ostrel.PressAndChoose(IDC_BTN_SAVE_BIN, "after.bin");
  EXPECT_TRUE(workspace_.ReadBytes("after.bin") == demo_) << "nothing changed";
}

INSTANTIATE_TEST_SUITE_P(
    Files, OstrelRefusalTest,
    ::testing::Values(
        RefusalCase{"NarrowBitmapOnAWideSlot", kWideSlot, IDC_BTN_BITMAP, PictureBitmap(24, 40),
                    "幅48ピクセルのBMPを読み込んでください。", "error"},
        RefusalCase{"WideBitmapOnANarrowSlot", kOnePaletteSlot, IDC_BTN_BITMAP, PictureBitmap(48, 48),
                    "幅24ピクセルのBMPを読み込んでください。", "error"},
        RefusalCase{"TopDownBitmap", kOnePaletteSlot, IDC_BTN_BITMAP, BitmapFileWithHeader(24, -40, 4),
                    "高さ40ピクセルのBMPを読み込んでください。", "error"},
        RefusalCase{"EightBitBitmap", kTwoPaletteSlot, IDC_BTN_BITMAP, BitmapFileWithHeader(48, 48, 8),
                    "16色のBMPをお願いします。", "error"},
        RefusalCase{"PaletteWithoutSignature", kThreePaletteSlot, IDC_BTN_PALETTE,
                    PaletteFile(OtherColors(), "Edge"), "未対応のパレットです。", "エラー"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(OstrelTest, StoredBitmapAndPaletteAreWhatSaveBinWrites) {
  workspace_.WriteBytes("wide.bmp", PictureBitmap(48, 48));
  workspace_.WriteBytes("other.pal", PaletteFile(OtherColors()));
  Ostrel ostrel(workspace_);
  ostrel.OpenUnitFile(kUnitFileName);

  // The bitmap into slot 62's third palette, the palette file into slot 5.
  ostrel.SelectPosition(kWideSlot);
  ostrel.ClickPalette(3);
  ostrel.PressAndChoose(IDC_BTN_BITMAP, "wide.bmp");
  EXPECT_TRUE(ostrel.tool().MessageBoxes().empty());
  ostrel.SelectPosition(kOnePaletteSlot);
  ostrel.PressAndChoose(IDC_BTN_PALETTE, "other.pal");
  EXPECT_TRUE(ostrel.tool().MessageBoxes().empty());

  auto expected = unitimage::UnitImageFile::FromBytes(demo_, "expected").value();
  ASSERT_TRUE(unitimage::StoreBitmapInSlot(expected, kWideSlot, 2, PictureBitmap(48, 48)).ok());
  ASSERT_TRUE(unitimage::StorePaletteInSlot(expected, kOnePaletteSlot, 0, PaletteFile(OtherColors())).ok());
  const Bytes changed(expected.bytes().begin(), expected.bytes().end());
  ASSERT_FALSE(changed == demo_);

  EXPECT_TRUE(ostrel.SavedPicture("slot5.bmp") == SlotBitmap(changed, kOnePaletteSlot, 0))
      << "the new palette is shown at once";
  ostrel.PressAndReplace(IDC_BTN_SAVE_BIN, kUnitFileName);
  EXPECT_TRUE(ostrel.tool().MessageBoxes().empty()) << "no message after a successful save";
  EXPECT_TRUE(workspace_.ReadBytes(kUnitFileName) == changed) << "the opened file, replaced";
}

TEST_F(OstrelTest, UnchangedFileIsSavedByteForByte) {
  Ostrel ostrel(workspace_);
  ostrel.OpenUnitFile(kUnitFileName);
  ostrel.PressAndChoose(IDC_BTN_SAVE_BIN, "copy");
  EXPECT_TRUE(workspace_.ReadBytes("copy.bin") == demo_) << "saved with the default extension";
}

TEST_F(OstrelTest, ShortFileIsRefusedAndTheHeldFileStays) {
  workspace_.WriteBytes("short.bin", Bytes(demo_.begin(), demo_.begin() + unitimage::kMinimumFileBytes - 1));
  Ostrel ostrel(workspace_);

  ostrel.window().ChooseMenuItem(IDM_FILE_UNIT);
  ostrel.tool().WaitForFileDialog().ChooseFile(workspace_ / "short.bin");
  ExpectMessage(ostrel.tool(), unitimage::ostrel::kNotUnitImageFileMessage, "エラー");
  EXPECT_FALSE(ostrel.List().IsEnabled()) << "still nothing held";
  EXPECT_FALSE(ostrel.Control(IDC_BTN_SAVE_BIN).IsEnabled());

  ostrel.OpenUnitFile(kUnitFileName);
  ostrel.SelectPosition(kThreePaletteSlot);
  ostrel.ClickPalette(2);
  ostrel.window().ChooseMenuItem(IDM_FILE_UNIT);
  ostrel.tool().WaitForFileDialog().ChooseFile(workspace_ / "short.bin");
  ExpectMessage(ostrel.tool(), unitimage::ostrel::kNotUnitImageFileMessage, "エラー");
  EXPECT_EQ(ostrel.SelectedPosition(), kThreePaletteSlot);
  EXPECT_EQ(ostrel.PaletteChecked(), Checked(2));
  EXPECT_TRUE(ostrel.SavedPicture("kept.bmp") == SlotBitmap(demo_, kThreePaletteSlot, 1));
  ostrel.PressAndChoose(IDC_BTN_SAVE_BIN, "kept.bin");
  EXPECT_TRUE(workspace_.ReadBytes("kept.bin") == demo_);
}

TEST_F(OstrelTest, SavesThatCannotCreateTheirFileSayWhy) {
  struct Target {
    int button;
    const char* name;
    Bytes content;
  };
  const Target targets[] = {{IDC_BTN_SAVE_BIN, "locked.bin", {1, 2, 3}}, {IDC_BTN_SAVE_BMP, "locked.bmp", {4, 5, 6}}};
  for (const Target& target : targets) workspace_.WriteBytes(target.name, target.content);
  Ostrel ostrel(workspace_);
  ostrel.OpenUnitFile(kUnitFileName);

  for (const Target& target : targets) {
    SCOPED_TRACE(target.name);
    // Held by another program that shares it with nobody.
    HANDLE held = CreateFileW((workspace_ / target.name).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    ostrel.PressAndReplace(target.button, target.name);
    ExpectMessage(ostrel.tool(), unitimage::ostrel::kCreateFailedMessage, "エラー");
    CloseHandle(held);
    EXPECT_TRUE(workspace_.ReadBytes(target.name) == target.content) << "left as it was";
  }
}

TEST_F(OstrelTest, EachFileDialogOffersTheNameLastChosenInIt) {
  workspace_.WriteBytes("picture.bmp", PictureBitmap(24, 40));
  Ostrel ostrel(workspace_);
  ostrel.OpenUnitFile(kUnitFileName);
  ostrel.PressAndChoose(IDC_BTN_BITMAP, "picture.bmp");
  ostrel.PressAndChoose(IDC_BTN_SAVE_BMP, "saved.bmp");

  const auto offered = [&](int button) {
    ostrel.Control(button).Click();
    const e2e::FileDialog dialog = ostrel.tool().WaitForFileDialog();
    const std::wstring name = DialogFileName(ostrel.tool());
    dialog.Cancel();
    ostrel.window().Settle();
    return name;
  };
  EXPECT_THAT(offered(IDC_BTN_BITMAP), ::testing::EndsWith(L"picture.bmp"));
  EXPECT_THAT(offered(IDC_BTN_SAVE_BMP), ::testing::EndsWith(L"saved.bmp"));
  EXPECT_EQ(offered(IDC_BTN_PALETTE), L"") << "nothing chosen in it yet";
  EXPECT_TRUE(ostrel.tool().MessageBoxes().empty()) << "cancelled dialogs say nothing";
}

TEST_F(OstrelTest, EndItemEndsTheProgramWithCodeZero) {
  Ostrel ostrel(workspace_);
  ostrel.window().ChooseMenuItem(IDM_FILE_END);
  EXPECT_EQ(ostrel.tool().WaitForExit(), 0);
}

class OstrelListTest : public ::testing::TestWithParam<e2e::UnreadableList> {};

TEST_P(OstrelListTest, UnreadableListShowsMessageAndEndsWithoutWindow) {
  e2e::ExpectListRefusedAtStart(KESSA_TOOL_OSTREL, kListName, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Lists, OstrelListTest, ::testing::ValuesIn(e2e::kUnreadableLists), e2e::UnreadableListName);

}  // namespace
