// Hadrex as a user meets it: the builder dialog, its two modes, loading bitmaps and
// palettes (and their refusals), and writing SPR and SP2 files that match what
// "kessa sheet build" writes from the same inputs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sheetbuilder/hadrex_resource.h"
#include "sheetbuilder/sprite_layout.h"
#include "sheetbuilder/tests/sprite_fixtures.h"
#include "tests/e2e/dialog_template.h"
#include "tests/e2e/driver.h"
#include "toolkit/win32/text.h"
#include "toolkit/bitmap16.h"

namespace {

using e2e::Bytes;
using ::testing::ElementsAre;
using namespace sheetbuilder::testing;

constexpr int kFileTypeComboId = 0x470;  // the type box of the standard file dialogs
constexpr int kFileNameComboId = 0x47C;  // their file-name box

// The palette loaders: button, edit box and the slot they fill.
struct PaletteButton {
  int button;
  int edit;
  int slot;
};
// Slots 0 and 8 have no button, so the table runs from 1 to 7 and from 9 to 15. The slot number
// also picks the palette's file name, its colours in SetUp and its place in the written SPR, so a
// wrong slot here shows up as a byte difference.
constexpr PaletteButton kPaletteButtons[] = {
    {IDC_BTN_UP2, IDC_EDT_UP2, 1},   {IDC_BTN_UP3, IDC_EDT_UP3, 2},   {IDC_BTN_UP4, IDC_EDT_UP4, 3},
    {IDC_BTN_UP5, IDC_EDT_UP5, 4},   {IDC_BTN_UP6, IDC_EDT_UP6, 5},   {IDC_BTN_UP7, IDC_EDT_UP7, 6},
    {IDC_BTN_UP8, IDC_EDT_UP8, 7},   {IDC_BTN_FP2, IDC_EDT_FP2, 9},   {IDC_BTN_FP3, IDC_EDT_FP3, 10},
    {IDC_BTN_FP4, IDC_EDT_FP4, 11},  {IDC_BTN_FP5, IDC_EDT_FP5, 12},  {IDC_BTN_FP6, IDC_EDT_FP6, 13},
    {IDC_BTN_FP7, IDC_EDT_FP7, 14},  {IDC_BTN_FP8, IDC_EDT_FP8, 15},
};

// Slot 3 gives "slot3.pal", with no zero padding. Some tests spell these names out in their kessa
// arguments, so a change of the format has to be made there too.
std::string PaletteName(int slot) {
  std::string name = "slot";
  name += std::to_string(slot);
  name += ".pal";
  return name;
}

// ---------------------------------------------------------------------------------------
// Working the program.

// The visible standard file dialog of the tool (after WaitForFileDialog).
e2e::Window VisibleFileDialog(const e2e::Tool& tool) {
  // The class #32770 is shared by all standard dialogs, message boxes among them, so a window
  // counts as a file dialog only if one of its direct children has the type box's id.
  for (const e2e::Window& window : tool.TopLevelWindows()) {
    if (window.ClassName() != L"#32770") continue;
    for (const e2e::Window& child : window.Children()) {
      if (child.Id() == kFileTypeComboId) return window;
    }
  }
  throw e2e::DriverError("no file dialog with a file type box is on screen");
}

// The first window below parent, at any depth, of the class.
std::optional<e2e::Window> FindDescendant(const e2e::Window& parent, const wchar_t* window_class) {
  // The search goes depth first: a child is tested before its own children, and those before the
  // next sibling. Class names are compared without regard to case, as Windows itself does.
  for (const e2e::Window& child : parent.Children()) {
    if (_wcsicmp(child.ClassName().c_str(), window_class) == 0) return child;
    if (auto found = FindDescendant(child, window_class)) return found;
  }
  return std::nullopt;
}

// Types path into a file dialog's name box and presses its OK button, without waiting
// for the dialog to close (it may ask a question first).
void TypeNameAndAccept(const e2e::Window& files, const std::filesystem::path& path) {
  // The control with the name box's id is a combo box that wraps the real edit box, so the text
  // has to go to the Edit found somewhere below it.
  const auto name_box = FindDescendant(files.Child(kFileNameComboId), L"Edit");
  if (!name_box) throw e2e::DriverError("the file dialog has no file-name box");
  name_box->SetText(path.wstring());
  // Both the id and the class must match, so another kind of control that happens to carry IDOK is
  // not clicked. The function returns right after the click, which leaves a question such as
  // "replace the file?" for the caller to answer.
  for (const e2e::Window& child : files.Children()) {
    if (child.Id() == IDOK && _wcsicmp(child.ClassName().c_str(), L"Button") == 0) return child.Click();
  }
  throw e2e::DriverError("the file dialog has no OK button");
}

// The button belongs to another process, so its state is asked for with a message, and the time
// limit keeps a hung program from blocking the test for good. Only BST_CHECKED counts; an
// indeterminate button reads as not checked.
bool IsChecked(const e2e::Window& button) {
  DWORD_PTR result = 0;
  SendMessageTimeoutW(button.handle(), BM_GETCHECK, 0, 0, SMTO_NORMAL,
                      static_cast<UINT>(e2e::kStepTimeout.count()), &result);
  return result == BST_CHECKED;
}

// Hadrex's window and the steps a user takes in its dialog.
class Hadrex {
 public:
  // The members are built in the order of their declaration, and each needs the one before it: the
  // program is started in the workspace, its main window is awaited, and the dialog is then looked
  // up inside that window. Reordering the fields would break this.
  explicit Hadrex(const e2e::Workspace& workspace)
      : workspace_(workspace),
        tool_(e2e::Tool::Start(KESSA_TOOL_HADREX, workspace)),
        window_(tool_.WaitForMainWindow(L"2007/1", L"Hadrex")),
        dialog_(FindDialog(window_)) {}

  e2e::Tool& tool() { return tool_; }
  const e2e::Window& window() const { return window_; }
  const e2e::Window& dialog() const { return dialog_; }
  e2e::Window Control(int id) const { return dialog_.Child(id); }
  std::wstring PathShown(int edit) const { return Control(edit).Text(); }

  // Presses a loader button, chooses name in the open dialog and returns the file
  // type the dialog offered.
  std::wstring Load(int button, std::string_view name) { return PressAndChoose(button, name); }
  // Presses a loader button and cancels the open dialog.
  void CancelLoad(int button) {
    Control(button).Click();
    tool_.WaitForFileDialog().Cancel();
    dialog_.Settle();
  }
  // Loads a file that is refused and returns the message box it shows.
  e2e::MessageDialog LoadRefused(int button, std::string_view name) {
    // PressAndChoose does not fit here, because a message box follows the choice and has to be
    // answered before the dialog can go on. The caller must answer the returned box, which
    // ExpectMessage does.
    Control(button).Click();
    tool_.WaitForFileDialog().ChooseFile(workspace_ / name);
    return tool_.WaitForMessageBox();
  }
  void ChooseMode(int radio) {
    Control(radio).Click();
    dialog_.Settle();
  }
  // Presses "SPR(SP2)出力" and saves under name; returns the file type offered.
  std::wstring Output(std::string_view name) { return PressAndChoose(IDC_BTN_OUTPUT, name); }
  void ExpectNoMessage() {
    // The dialog is settled first, so that a box raised by the previous step is counted and not
    // missed by looking too early.
    dialog_.Settle();
    EXPECT_TRUE(tool_.MessageBoxes().empty()) << "no message box is shown";
  }

 private:
  static e2e::Window FindDialog(const e2e::Window& window) {
    // Only direct children are looked at. A throw from here happens while the constructor is still
    // running, so the members already built, the started tool among them, are destroyed in the
    // normal way.
    for (const e2e::Window& child : window.Children()) {
      if (child.ClassName() == L"#32770") return child;
    }
    throw e2e::DriverError("the main window holds no dialog");
  }
  // Serves the open and the save dialog alike, but only where the name is accepted without a
  // question. The tests therefore give each Output a name that does not exist yet; the save onto
  // an existing file goes through TypeNameAndAccept.
  std::wstring PressAndChoose(int button, std::string_view name) {
    Control(button).Click();
    const e2e::FileDialog files = tool_.WaitForFileDialog();
    // The type has to be read before the file is chosen, since the dialog and its controls are
    // gone once the name is accepted.
    const std::wstring type = VisibleFileDialog(tool_).Child(kFileTypeComboId).Text();
    files.ChooseFile(workspace_ / name);
    dialog_.Settle();
    return type;
  }

  // Only a reference is kept, so the workspace must outlive this object. In the tests it is a
  // member of the fixture while Hadrex is a local of the test body, which is destroyed first.
  const e2e::Workspace& workspace_;
  e2e::Tool tool_;
  e2e::Window window_;
  e2e::Window dialog_;
};

// Besides checking the box, this closes it with its single OK button, so the dialog is free for
// the next step of the test.
void ExpectMessage(const e2e::MessageDialog& box, std::wstring_view text, std::wstring_view caption) {
  EXPECT_EQ(box.Text(), text);
  EXPECT_EQ(box.Caption(), caption);
  EXPECT_THAT(box.Buttons(), ElementsAre(IDOK));
  box.Answer(IDOK);
}

// Where two files first differ, for failure messages.
std::string FirstDifference(const Bytes& actual, const Bytes& expected) {
  // Comparing {1, 2, 3} with {1, 2, 4, 5} gives "byte 2; sizes 3 and 4". If one file is the
  // beginning of the other, the place reported is the length of the shorter one.
  if (actual == expected) return "none";
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  return "byte " + std::to_string(at) + "; sizes " + std::to_string(actual.size()) + " and " +
         std::to_string(expected.size());
}

// ---------------------------------------------------------------------------------------

class HadrexTest : public ::testing::Test {
 protected:
  // Each input gets its own colours, and each patterned picture its own pattern, so that a part
  // taken from the wrong file changes the output. The palettes use 10 plus their slot, 13 for slot
  // 3 and 25 for slot 15, which stays clear of the numbers 1 to 7 used for the bitmaps.
  void SetUp() override {
    Write("attack.bmp", BitmapFile(PatternPicture(256, 232, 4), ExactColors(1)));
    Write("attack2.bmp", BitmapFile(PatternPicture(256, 232, 9), ExactColors(5)));
    Write("wait.bmp", BitmapFile(PatternPicture(256, 256, 6), ExactColors(2)));
    Write("sheet.bmp", BitmapFile(PatternPicture(256, 256, 11), ExactColors(7)));
    Write("face.bmp", BitmapFile(toolkit::testing::AsymmetricPicture(32, 48), ExactColors(3)));
    for (const PaletteButton& palette : kPaletteButtons) {
      Write(PaletteName(palette.slot), PaletteFile(ExactColors(10 + static_cast<unsigned>(palette.slot))));
    }
  }

  void Write(std::string_view name, const Bytes& bytes) const { workspace_.WriteBytes(name, bytes); }
  Bytes Read(std::string_view name) const { return workspace_.ReadBytes(name); }
  std::wstring PathOf(std::string_view name) const { return (workspace_ / name).wstring(); }

  // What "kessa sheet build" writes into name from the arguments.
  Bytes KessaBuild(std::string_view name, const std::wstring& inputs) const {
    // Widening character by character is right for ASCII names only, which is all the tests pass.
    const std::wstring output(name.begin(), name.end());
    // The output name is relative, and Read looks for it in the workspace, so the program has to
    // run there. The input names in the arguments are relative for the same reason.
    const int code = e2e::RunConsoleProgram(KESSA_TOOL_KESSA, workspace_, L"sheet build -o " + output + L" " + inputs);
    // Without the reference file there is nothing to compare with, so a failed build ends the test
    // here instead of showing up later as a puzzling byte difference.
    if (code != 0) throw e2e::DriverError("kessa sheet build failed with code " + std::to_string(code));
    return Read(name);
  }

  // GoogleTest makes a new fixture for each test, so every test writes its own set of inputs, and
  // names such as expected.spr can be used again in the next one.
  e2e::Workspace workspace_;
};

// One table of expected controls is held against two things: the dialog template stored in the
// program's resources, and the controls of the running dialog. A failure thus tells whether the
// resource or the live window is off.
TEST_F(HadrexTest, StartsWithItsFrameAndTheBuilderDialogInSprMode) {
  Hadrex hadrex(workspace_);
  const e2e::Window& window = hadrex.window();

  e2e::ExpectStartingFrame(window, 240, 480);

  const std::vector<e2e::Window> children = window.Children();
  // The check is an assertion because the next lines index both children. It also fixes their
  // order: the status bar comes first, the dialog second.
  ASSERT_EQ(children.size(), 2u) << "the status bar and the dialog";
  EXPECT_EQ(children[0].Id(), IDC_STATUS_BAR);
  EXPECT_EQ(children[0].Text(), L"Hadrex 2007/4");
  EXPECT_EQ(children[0].Placement().bottom, window.ClientRect().bottom) << "at the bottom of the window";
  EXPECT_EQ(children[1].handle(), hadrex.dialog().handle());
  EXPECT_TRUE(hadrex.dialog().IsVisible());

  const e2e::DialogTemplate dialog = e2e::ReadDialogTemplate(KESSA_TOOL_HADREX, L"IDD_DIALOG1");
  // Of the four masked bits, WS_CHILD and DS_SETFONT must be set, while WS_POPUP and WS_CAPTION
  // must be clear. Other style bits are not looked at.
  EXPECT_EQ(dialog.style & (WS_CHILD | WS_POPUP | WS_CAPTION | DS_SETFONT), static_cast<DWORD>(WS_CHILD | DS_SETFONT));
  EXPECT_EQ(dialog.width(), 158);
  EXPECT_EQ(dialog.height(), 248);
  EXPECT_EQ(dialog.title, L"");
  EXPECT_EQ(dialog.font_points, 8);
  EXPECT_EQ(dialog.font, L"MS Shell Dlg");

  // These are the numbers by which dialog templates name the predefined Button and Edit classes.
  // Here they only select the class name and the kind of style check in the loop below.
  constexpr WORD kButton = 0x80, kEdit = 0x81;
  struct Expected {
    int id;
    WORD class_atom;
    const wchar_t* text;
    RECT units;  // x, y, x + w, y + h
    DWORD type;  // button type, or edit styles that must be set
  };
  constexpr DWORD kEditBox = WS_BORDER | ES_AUTOHSCROLL;
  // Edit boxes are all 14 units high and start empty. The attack box, given as 6, 7, 106, becomes
  // the rectangle {6, 7, 112, 21}.
  auto edit = [](int id, LONG x, LONG y, LONG w) { return Expected{id, kEdit, L"", {x, y, x + w, y + 14}, kEditBox}; };
  // The height is 14 units unless a row gives its own. The output button does, with 35, and so
  // spans {6, 211, 154, 246}.
  auto push = [](int id, const wchar_t* text, LONG x, LONG y, LONG w, LONG h = 14) {
    return Expected{id, kButton, text, {x, y, x + w, y + h}, BS_PUSHBUTTON};
  };
  // The rows stand in the order of the controls in the template, because the loop pairs row,
  // template entry and live window by index. A control added to or moved in the dialog needs the
  // same change here.
  const Expected expected[] = {
      edit(IDC_EDT_ATTACK, 6, 7, 106), edit(IDC_EDT_WAIT, 6, 24, 106), edit(IDC_EDT_FACE, 6, 41, 106),
      edit(IDC_EDT_UP2, 6, 58, 40),    edit(IDC_EDT_UP3, 6, 75, 40),   edit(IDC_EDT_UP4, 6, 92, 40),
      edit(IDC_EDT_UP5, 6, 109, 40),   edit(IDC_EDT_UP6, 6, 126, 40),  edit(IDC_EDT_UP7, 6, 143, 40),
      edit(IDC_EDT_UP8, 6, 160, 40),   edit(IDC_EDT_FP2, 82, 58, 40),  edit(IDC_EDT_FP3, 82, 75, 40),
      edit(IDC_EDT_FP4, 82, 92, 40),   edit(IDC_EDT_FP5, 82, 109, 40), edit(IDC_EDT_FP6, 82, 126, 40),
      edit(IDC_EDT_FP7, 82, 143, 40),  edit(IDC_EDT_FP8, 82, 160, 40), edit(IDC_EDT_SP2BMP, 6, 194, 106),
      push(IDC_BTN_ATTACK, L"attack", 116, 7, 38),
      push(IDC_BTN_WAIT, L"wait", 116, 24, 38),
      push(IDC_BTN_FACE, L"face", 116, 41, 38),
      push(IDC_BTN_UP2, L"Up2", 50, 58, 28),
      push(IDC_BTN_UP3, L"Up3", 50, 75, 28),
      push(IDC_BTN_UP4, L"Up4", 50, 92, 28),
      push(IDC_BTN_UP5, L"Up5", 50, 109, 28),
      push(IDC_BTN_UP6, L"Up6", 50, 126, 28),
      push(IDC_BTN_UP7, L"Up7", 50, 143, 28),
      push(IDC_BTN_UP8, L"Up8", 50, 160, 28),
      push(IDC_BTN_FP2, L"Fp2", 126, 58, 28),
      push(IDC_BTN_FP3, L"Fp3", 126, 75, 28),
      push(IDC_BTN_FP4, L"Fp4", 126, 92, 28),
      push(IDC_BTN_FP5, L"Fp5", 126, 109, 28),
      push(IDC_BTN_FP6, L"Fp6", 126, 126, 28),
      push(IDC_BTN_FP7, L"Fp7", 126, 143, 28),
      push(IDC_BTN_FP8, L"Fp8", 126, 160, 28),
      {IDC_RDO_SPR, kButton, L"SPR", {20, 182, 48, 192}, BS_AUTORADIOBUTTON},
      {IDC_RDO_SP2, kButton, L"SP2", {85, 182, 113, 192}, BS_AUTORADIOBUTTON},
      push(IDC_BTN_SP2BMP, L"SP2bmp", 116, 194, 38),
      push(IDC_BTN_OUTPUT, L"SPR(SP2)出力", 6, 211, 148, 35),
      {IDC_GRP_MODE, kButton, L"", {6, 177, 154, 191}, BS_GROUPBOX},
  };
  // This count and the one of the live windows are assertions, since the loop reads both lists at
  // every index of the table.
  ASSERT_EQ(dialog.controls.size(), std::size(expected));
  const e2e::TemplateDialog units(dialog);
  const std::vector<e2e::Window> live = hadrex.dialog().Children();
  ASSERT_EQ(live.size(), std::size(expected));
  // The dialog sits at the origin of the window, so the right and bottom edges of its converted
  // rectangle can be compared directly with its placement.
  const RECT dialog_pixels = units.Pixels(dialog.units);
  EXPECT_EQ(hadrex.dialog().Placement().left, 0);
  EXPECT_EQ(hadrex.dialog().Placement().top, 0);
  EXPECT_EQ(hadrex.dialog().Placement().right, dialog_pixels.right);
  EXPECT_EQ(hadrex.dialog().Placement().bottom, dialog_pixels.bottom);

  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const Expected& want = expected[i];
    const e2e::TemplateControl& got = dialog.controls[i];
    SCOPED_TRACE("control " + std::to_string(want.id));
    EXPECT_EQ(got.id, want.id);
    const wchar_t* class_name = want.class_atom == kButton ? L"Button" : L"Edit";
    EXPECT_EQ(_wcsicmp(got.window_class.c_str(), class_name), 0) << toolkit::win32::Narrow(got.window_class);
    EXPECT_EQ(got.text, want.text);
    EXPECT_EQ(got.units.left, want.units.left);
    EXPECT_EQ(got.units.top, want.units.top);
    EXPECT_EQ(got.units.right, want.units.right);
    EXPECT_EQ(got.units.bottom, want.units.bottom);
    if (want.class_atom == kEdit) {
      // Because the mask also holds ES_MULTILINE and ES_READONLY, equality means that the border
      // and the horizontal scrolling are set and that the box is neither multi-line nor read-only.
      EXPECT_EQ(got.style & (want.type | ES_MULTILINE | ES_READONLY), want.type);
    } else {
      // The kind of a button is a number in the low style bits and not a set of flags, so it is
      // cut out with BS_TYPEMASK and compared as a whole.
      EXPECT_EQ(got.style & BS_TYPEMASK, want.type);
    }
    if (want.type == BS_AUTORADIOBUTTON) {
      EXPECT_TRUE(got.style & BS_LEFTTEXT) << "text left of the circle";
    }
    EXPECT_EQ((got.style & WS_GROUP) != 0, i == 0) << "one tab group, started by the first edit box";

    // The running dialog is made from this template.
    const e2e::Window& control = live[i];
    // The casts keep the low 16 bits of the live id and extend their sign. An id read as 0xFFFF
    // compares as -1, while ids below 0x8000 stay as they are.
    EXPECT_EQ(static_cast<int>(static_cast<short>(control.Id())), want.id);
    EXPECT_EQ(control.Text(), want.text);
    const RECT placed = control.Placement();
    const RECT pixels = units.Pixels(want.units);
    EXPECT_EQ(placed.left, pixels.left);
    EXPECT_EQ(placed.top, pixels.top);
    EXPECT_EQ(placed.right, pixels.right);
    EXPECT_EQ(placed.bottom, pixels.bottom);
    // The program starts in SPR mode, in which only the SP2 bitmap's button and edit box are
    // disabled.
    const bool sp2_only = want.id == IDC_BTN_SP2BMP || want.id == IDC_EDT_SP2BMP;
    EXPECT_EQ(control.IsEnabled(), !sp2_only);
  }
  EXPECT_TRUE(IsChecked(hadrex.Control(IDC_RDO_SPR)));
  EXPECT_FALSE(IsChecked(hadrex.Control(IDC_RDO_SP2)));

  e2e::ExpectFileEndMenuAndPlainManifest(KESSA_TOOL_HADREX, IDM_FILE_END);

  // Escape in the dialog produces a cancel command, which is not handled.
  PostMessageW(hadrex.Control(IDC_EDT_ATTACK).handle(), WM_KEYDOWN, VK_ESCAPE, 0);
  // The key press is only posted, so the program may not have handled it yet. This call settles
  // the dialog before the next line asks whether it still exists.
  hadrex.ExpectNoMessage();
  EXPECT_TRUE(hadrex.dialog().exists());

  hadrex.window().ChooseMenuItem(IDM_FILE_END);
  EXPECT_EQ(hadrex.tool().WaitForExit(), 0);
}

// Which controls each mode enables: the SPR loaders, the SP2 loader, and the rest.
void ExpectModeEnabling(const Hadrex& hadrex, bool spr) {
  // One row holds the enabled state expected of a control in both modes, so a single table serves
  // both directions of the switch.
  struct Row {
    int id;
    bool in_spr;
    bool in_sp2;
  };
  std::vector<Row> rows = {
      {IDC_BTN_ATTACK, true, false}, {IDC_EDT_ATTACK, true, false}, {IDC_BTN_WAIT, true, false},
      {IDC_EDT_WAIT, true, false},   {IDC_BTN_SP2BMP, false, true}, {IDC_EDT_SP2BMP, false, true},
      {IDC_BTN_FACE, true, true},    {IDC_EDT_FACE, true, true},    {IDC_RDO_SPR, true, true},
      {IDC_RDO_SP2, true, true},     {IDC_BTN_OUTPUT, true, true},
  };
  // The 14 palette loaders add 28 rows to the 11 above. These 39 rows cover all 40 controls of the
  // dialog except the group box.
  for (const PaletteButton& palette : kPaletteButtons) {
    rows.push_back({palette.button, true, false});
    rows.push_back({palette.edit, true, false});
  }
  for (const Row& row : rows) {
    EXPECT_EQ(hadrex.Control(row.id).IsEnabled(), spr ? row.in_spr : row.in_sp2)
        << "control " << row.id << " in " << (spr ? "SPR" : "SP2") << " mode";
  }
  EXPECT_EQ(IsChecked(hadrex.Control(IDC_RDO_SPR)), spr);
  EXPECT_EQ(IsChecked(hadrex.Control(IDC_RDO_SP2)), !spr);
}

// Parts are loaded in both modes with switches in between, and the test ends in SPR mode so that
// one SPR output can show that nothing was lost or reset on the way.
TEST_F(HadrexTest, ModeSwitchingChangesOnlyTheEnablingAndKeepsThePathsShown) {
  Hadrex hadrex(workspace_);
  EXPECT_EQ(hadrex.Load(IDC_BTN_ATTACK, "attack.bmp"), L"Bitmap(*.bmp)");
  EXPECT_EQ(hadrex.Load(IDC_BTN_WAIT, "wait.bmp"), L"Bitmap(*.bmp)");
  EXPECT_EQ(hadrex.Load(IDC_BTN_UP4, PaletteName(3)), L"Palette(*.pal)");
  EXPECT_EQ(hadrex.Load(IDC_BTN_FP8, PaletteName(15)), L"Palette(*.pal)");
  // The face box is still empty at this point. Cancelling must raise no message, and the face
  // loaded later in SP2 mode is the one that counts.
  hadrex.CancelLoad(IDC_BTN_FACE);
  hadrex.ExpectNoMessage();

  hadrex.ChooseMode(IDC_RDO_SP2);
  ExpectModeEnabling(hadrex, false);
  EXPECT_EQ(hadrex.Load(IDC_BTN_SP2BMP, "sheet.bmp"), L"Bitmap(*.bmp)");
  EXPECT_EQ(hadrex.Load(IDC_BTN_FACE, "face.bmp"), L"Bitmap(*.bmp)") << "face stays usable in SP2 mode";

  hadrex.ChooseMode(IDC_RDO_SPR);
  ExpectModeEnabling(hadrex, true);
  hadrex.ChooseMode(IDC_RDO_SP2);
  ExpectModeEnabling(hadrex, false);
  hadrex.ChooseMode(IDC_RDO_SPR);

  const std::pair<int, const char*> shown[] = {
      {IDC_EDT_ATTACK, "attack.bmp"}, {IDC_EDT_WAIT, "wait.bmp"},   {IDC_EDT_UP4, "slot3.pal"},
      {IDC_EDT_FP8, "slot15.pal"},    {IDC_EDT_SP2BMP, "sheet.bmp"}, {IDC_EDT_FACE, "face.bmp"},
  };
  for (const auto& [edit, name] : shown) EXPECT_EQ(hadrex.PathShown(edit), PathOf(name)) << name;
  // No palette was loaded for this slot, so its box has to stay empty through all the switches.
  EXPECT_EQ(hadrex.PathShown(IDC_EDT_UP2), L"");

  // Every part survived the switches: the SPR holds the attack, the SP2 sheet (loaded
  // last into the main sheet), the face and the two palettes.
  EXPECT_EQ(hadrex.Output("switched.SPR"), L"SPR Files(*.SPR)");
  hadrex.ExpectNoMessage();
  // There is no --wait here although the path of wait.bmp is still shown: sheet.bmp was loaded
  // after it into the same main sheet and replaced it. The path boxes tell what was chosen, not
  // what the build holds.
  const Bytes expected = KessaBuild("expected.spr", L"--attack attack.bmp --sheet sheet.bmp --face face.bmp "
                                                    L"--palette 3=slot3.pal --palette 15=slot15.pal");
  const Bytes written = Read("switched.SPR");
  // The files are compared as a plain condition, so a failure names the first differing byte
  // instead of printing two long byte lists.
  EXPECT_TRUE(written == expected) << "first difference: " << FirstDifference(written, expected);
}

// How a refused file is made from a good one.
enum class Change { PatchField, CutLastByte, Unchanged };

// A row says both how to make the bad file and what the program must answer to it. The three field
// members matter only for PatchField; the other rows leave them at 0.
struct RefusedBitmap {
  const char* name;
  int button;
  int edit;
  std::string_view base;  // the good file it is made from
  Change change;
  std::size_t field = 0;  // PatchField: the header field and its new value
  std::uint32_t value = 0;
  std::size_t field_bytes = 0;
  const wchar_t* message = nullptr;
};

Bytes MadeFrom(const Bytes& base, const RefusedBitmap& refused) {
  switch (refused.change) {
    case Change::PatchField: return Patched(base, refused.field, refused.value, refused.field_bytes);
    // One missing byte is enough to make the picture data shorter than the header promises. The
    // base must not be empty.
    case Change::CutLastByte: return Bytes(base.begin(), base.end() - 1);
    case Change::Unchanged: return base;
  }
  // Reached only by a value outside the enum, since each case returns.
  return base;
}

// Good parts are loaded first, then every refusal is tried on top of them. The final SPR must
// equal a kessa build from the good parts alone, which shows that no refused file left anything
// behind.
TEST_F(HadrexTest, RefusedFilesShowTheirMessageAndLeaveTheBuildUnchanged) {
  using L = toolkit::Bitmap16Layout;
  // Most rows break a single rule: tall.bmp has 233 rows where 232 are wanted. The row of
  // narrow.bmp builds on deep.bmp, so that file is both 255 wide and 8 bits deep, and the width
  // message must win. For topdown.bmp, -232 is stored as 0xFFFFFF18, the BMP way to say that the
  // rows run from top to bottom.
  const RefusedBitmap refusals[] = {
      {"tall.bmp", IDC_BTN_ATTACK, IDC_EDT_ATTACK, "attack2.bmp", Change::PatchField, L::kHeightAt, 233, 4,
       L"高さ232ピクセル。"},
      {"deep.bmp", IDC_BTN_ATTACK, IDC_EDT_ATTACK, "attack2.bmp", Change::PatchField, L::kBitsPerPixelAt, 8, 2,
       L"16色。"},
      // The width is checked first, whatever the height and depth.
      {"narrow.bmp", IDC_BTN_ATTACK, IDC_EDT_ATTACK, "deep.bmp", Change::PatchField, L::kWidthAt, 255, 4,
       L"幅256ピクセル。"},
      {"topdown.bmp", IDC_BTN_ATTACK, IDC_EDT_ATTACK, "attack2.bmp", Change::PatchField, L::kHeightAt,
       static_cast<std::uint32_t>(-232), 4, L"高さ232ピクセル。"},
      {"cut.bmp", IDC_BTN_ATTACK, IDC_EDT_ATTACK, "attack2.bmp", Change::CutLastByte, 0, 0, 0,
       L"BMPファイルが壊れています。"},
      {"attack_as_wait.bmp", IDC_BTN_WAIT, IDC_EDT_WAIT, "attack2.bmp", Change::Unchanged, 0, 0, 0,
       L"高さ256ピクセル。"},
      {"face8.bmp", IDC_BTN_FACE, IDC_EDT_FACE, "face.bmp", Change::PatchField, L::kBitsPerPixelAt, 8, 2, L"16色"},
      {"wide_face.bmp", IDC_BTN_FACE, IDC_EDT_FACE, "face.bmp", Change::PatchField, L::kWidthAt, 48, 4,
       L"幅32ピクセル。"},
  };
  // In table order, so a file may be made from one made before it.
  for (const RefusedBitmap& refused : refusals) Write(refused.name, MadeFrom(Read(refused.base), refused));
  // Only the first byte differs from a good palette file, so nothing but the check of the
  // signature can be the reason for the refusal.
  Bytes lower_case = PaletteFile(ExactColors(30));
  lower_case[0] = 'e';
  Write("edge.pal", lower_case);

  Hadrex hadrex(workspace_);
  hadrex.Load(IDC_BTN_ATTACK, "attack.bmp");
  hadrex.Load(IDC_BTN_WAIT, "wait.bmp");
  hadrex.Load(IDC_BTN_FACE, "face.bmp");
  hadrex.Load(IDC_BTN_UP3, PaletteName(2));
  hadrex.ExpectNoMessage();

  for (const RefusedBitmap& refused : refusals) {
    SCOPED_TRACE(refused.name);
    ExpectMessage(hadrex.LoadRefused(refused.button, refused.name), refused.message, L"error");
    EXPECT_EQ(hadrex.PathShown(refused.edit), PathOf(refused.name)) << "the path is shown before the checks";
  }
  {
    SCOPED_TRACE("palette without its signature");
    // The bad palette is tried on Up3, whose slot 2 already holds a good palette, and below on
    // Fp5, whose slot 12 is empty. The expected build has only slot 2, so a refusal must neither
    // replace a palette nor add one.
    ExpectMessage(hadrex.LoadRefused(IDC_BTN_UP3, "edge.pal"), L"未対応のパレット。", L"error");
    EXPECT_EQ(hadrex.PathShown(IDC_EDT_UP3), PathOf("edge.pal"));
    ExpectMessage(hadrex.LoadRefused(IDC_BTN_FP5, "edge.pal"), L"未対応のパレット。", L"error");
  }
  hadrex.ExpectNoMessage();

  // Text typed into an edit box is never read.
  hadrex.Control(IDC_EDT_ATTACK).SetText(L"attack2.bmp");
  // Both typed names belong to good files in the workspace. If the program did read its edit
  // boxes, the output would change: this one would fill slot 1.
  hadrex.Control(IDC_EDT_UP2).Type(L"slot1.pal");

  hadrex.Output("kept.SPR");
  hadrex.ExpectNoMessage();
  const Bytes expected =
      KessaBuild("expected.spr", L"--attack attack.bmp --wait wait.bmp --face face.bmp --palette 2=slot2.pal");
  const Bytes written = Read("kept.SPR");
  EXPECT_TRUE(written == expected) << "first difference: " << FirstDifference(written, expected);
}

TEST_F(HadrexTest, FullSprBuildWritesWhatKessaWrites) {
  Hadrex hadrex(workspace_);
  hadrex.Load(IDC_BTN_ATTACK, "attack2.bmp");
  hadrex.Load(IDC_BTN_ATTACK, "attack.bmp");  // the second attack replaces every part of the first
  hadrex.Load(IDC_BTN_WAIT, "wait.bmp");
  hadrex.Load(IDC_BTN_FACE, "face.bmp");
  std::wstring palettes;
  for (const PaletteButton& palette : kPaletteButtons) {
    hadrex.Load(palette.button, PaletteName(palette.slot));
    EXPECT_EQ(hadrex.PathShown(palette.edit), PathOf(PaletteName(palette.slot)));
    const std::string name = PaletteName(palette.slot);
    // Collects the same palettes for kessa, one " --palette 1=slot1.pal" after another.
    palettes += L" --palette " + std::to_wstring(palette.slot) + L"=" + std::wstring(name.begin(), name.end());
  }
  hadrex.ExpectNoMessage();

  // The save dialog adds the extension to a bare name.
  hadrex.Output("built");
  hadrex.ExpectNoMessage();
  const Bytes expected = KessaBuild("expected.spr", L"--attack attack.bmp --wait wait.bmp --face face.bmp" + palettes);
  const Bytes written = Read("built.SPR");
  EXPECT_TRUE(written == expected) << "first difference: " << FirstDifference(written, expected);

  // The file's palettes are the ones loaded, in slot order.
  ASSERT_GT(written.size(), sheetbuilder::SprLayout::kFixedBytes) << "the zero-run section is not empty";
  for (const PaletteButton& palette : kPaletteButtons) {
    // The palettes stand at the very start of the file, one after another, so slot 9 begins at 9
    // times kPaletteBytes. This checks the contents without relying on kessa, which could share a
    // mistake with Hadrex.
    const auto at = written.begin() + palette.slot * static_cast<std::ptrdiff_t>(sheetbuilder::kPaletteBytes);
    EXPECT_EQ(Bytes(at, at + sheetbuilder::kPaletteBytes), ExactPaletteBytes(10 + static_cast<unsigned>(palette.slot)))
        << "slot " << palette.slot;
  }

  // Outputs can be repeated and write the same state again.
  hadrex.Output("again.SPR");
  // Writing must not alter the loaded parts, or the second file would differ from the first.
  EXPECT_TRUE(Read("again.SPR") == written);
}

TEST_F(HadrexTest, Sp2BuildWritesWhatKessaWritesAndLeavesThePortraitInTheSheet) {
  Hadrex hadrex(workspace_);
  // The mode has to be chosen first, because the SP2 bitmap's button is disabled when the program
  // starts.
  hadrex.ChooseMode(IDC_RDO_SP2);
  hadrex.Load(IDC_BTN_SP2BMP, "sheet.bmp");
  hadrex.Load(IDC_BTN_FACE, "face.bmp");
  EXPECT_EQ(hadrex.Output("built.SP2"), L"SP2 Files(*.SP2)");
  hadrex.ExpectNoMessage();

  const Bytes expected = KessaBuild("expected.sp2", L"--sheet sheet.bmp --face face.bmp");
  const Bytes written = Read("built.SP2");
  EXPECT_EQ(written.size(), sheetbuilder::Sp2Layout::kFileBytes);
  EXPECT_TRUE(written == expected) << "first difference: " << FirstDifference(written, expected);

  // An SPR written next, without a new sheet, carries the portrait in sheet rows 200-231.
  hadrex.ChooseMode(IDC_RDO_SPR);
  // Nothing is loaded between the two outputs, so what this file holds is the state that the SP2
  // output left behind.
  hadrex.Output("after.SPR");
  const Bytes spr = Read("after.SPR");
  // With no attack loaded, the part after the fixed bytes is empty and the size is exact. The
  // assertion also keeps the sheet's range below inside the file.
  ASSERT_EQ(spr.size(), sheetbuilder::SprLayout::kFixedBytes) << "no attack was loaded";
  const auto sheet = spr.begin() + sheetbuilder::SprLayout::kMainSheetOffset;
  // The SP2 file is the main sheet as a whole, so the same bytes must be found at the sheet's
  // offset in the SPR.
  EXPECT_TRUE(Bytes(sheet, sheet + sheetbuilder::kMainSheetBytes) == written);
}

TEST_F(HadrexTest, OutputThatCannotBeCreatedShowsItsNameAndWritesNothing) {
  // Four known bytes are enough to show at the end that the file was neither truncated nor
  // overwritten.
  const Bytes earlier{1, 2, 3, 4};
  Write("held.SPR", earlier);
  // Another program holds the file without sharing it.
  HANDLE held = CreateFileW((workspace_ / "held.SPR").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // The handle is closed even if the test stops early. The assertion has to come first, since
  // INVALID_HANDLE_VALUE is not null and would be passed to CloseHandle.
  std::unique_ptr<void, decltype(&CloseHandle)> holder(held, CloseHandle);

  Hadrex hadrex(workspace_);
  hadrex.Load(IDC_BTN_WAIT, "wait.bmp");
  // Output is not used here: it expects the name to be accepted at once, while this save first
  // brings up the question about replacing the file.
  hadrex.Control(IDC_BTN_OUTPUT).Click();
  hadrex.tool().WaitForFileDialog();
  // The file exists, so the save dialog asks before it accepts the name.
  TypeNameAndAccept(VisibleFileDialog(hadrex.tool()), workspace_ / "held.SPR");
  const e2e::MessageDialog replace = hadrex.tool().WaitForMessageBox();
  EXPECT_THAT(replace.Buttons(), ElementsAre(IDYES, IDNO));
  replace.Answer(IDYES);

  // The message gives the bare file name and not the full path, and its caption differs from the
  // "error" of the loaders.
  ExpectMessage(hadrex.tool().WaitForMessageBox(), L"held.SPR", L"生成 error");
  hadrex.ExpectNoMessage();
  // The handle was opened with share mode 0, which shuts out the test's own reading as well, so it
  // must be released before the file is read.
  holder.reset();
  EXPECT_EQ(Read("held.SPR"), earlier);
}

}  // namespace
