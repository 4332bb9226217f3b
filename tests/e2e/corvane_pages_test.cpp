// Corvane's four unit edit pages as a user works them: their layout, their lists, what
// they show for known records, and how every change reaches the image through
// "イメージを更新".
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corvane/corvane_pages_resource.h"
#include "corvane/corvane_resource.h"
#include "tests/e2e/corvane_driver.h"
#include "tests/e2e/dialog_template.h"
#include "tests/e2e/driver.h"
#include "toolkit/win32/text.h"

namespace {

using e2e::Bytes;

// ---------------------------------------------------------------------------------------
// The image: game size, with the four battle entity files at their sectors.

constexpr const char* kImageName = "kessa.img";
constexpr std::uint64_t kImageBytes = 541'315'152;
constexpr std::uint64_t kSectorBytes = 2352;
constexpr std::uint64_t kHeaderBytes = 24;
constexpr std::uint64_t kUserDataBytes = 2048;
constexpr std::uint64_t kFirstEntityLba = 60353;
constexpr std::uint64_t kEntitySectors = 160;
constexpr std::size_t kStoreBytes = kEntitySectors * kUserDataBytes;
// One sector on either side of the files is written and compared too.
constexpr std::uint64_t kFirstCheckedLba = kFirstEntityLba - 1;
constexpr std::uint64_t kCheckedSectors = kEntitySectors + 2;

constexpr std::size_t kEventBytes = 640;
constexpr std::size_t kUnitBytes = 40;

constexpr std::size_t UnitOffset(std::size_t event, std::size_t slot) { return event * kEventBytes + slot * kUnitBytes; }

// The event whose first slots hold the records below.
constexpr std::size_t kEvent = 2;

using Record = std::array<std::uint8_t, kUnitBytes>;

// Shows most rows that stand for another value: "0D ????", "14 ????????", ability row 0
// for 0123h and 0200h, union "08 ", direction "06 北 上段"; numbers beyond their clamps.
constexpr Record kRecordA{
    0x83, 0x9B, 0xFF, 255, 0x0D, 0xFE, 150, 254,  // character .. faith
    25, 5, 0x4B, 0xFE, 0x23, 0x01, 0xFE, 0x01,    // reached job .. support
    0x00, 0x02, 0x90, 0xBA, 0xF0, 0x13, 0x81,     // movement, equipment
    0x0C, 0xA5, 30, 17, 0x82, 0, 0x0A, 0xFD, 255, // union .. gil
    0, 171, 1, 10, 254, 255, 16, 100};            // 20h .. 27h

// Sex bits 011b ("????") with every flag clear, random month, day 20h, direction 40h.
constexpr Record kRecordB{
    0x00, 0x60, 0x00, 0, 0xFE, 0x20, 0, 100,
    0, 0, 0x00, 0x00, 0xA0, 0x01, 0xA6, 0x01,
    0xE6, 0x01, 0x00, 0xFE, 0xFF, 0x01, 0x33,
    3, 0x5A, 0, 0, 0x40, 200, 0x01, 0x00, 0,
    255, 0, 0, 0, 0, 0, 0, 0};

// Monster with all five flags, month and day FFh, direction 84h, union 200.
constexpr Record kRecordC{
    0x80, 0x3F, 0x01, 99, 0xFF, 0xFF, 254, 0,
    19, 8, 0x5E, 0x01, 0xFF, 0x01, 0x00, 0x00,
    0x00, 0x00, 0x01, 0x01, 0x01, 0x01, 0x01,
    200, 0x00, 17, 0, 0x84, 1, 0xFF, 0x01, 1,
    1, 2, 3, 4, 5, 6, 7, 8};

// Every byte of the store not set below tells its place, so a write to the wrong
// offset shows.
Bytes InitialStore() {
  Bytes store(kStoreBytes);
  for (std::size_t i = 0; i < store.size(); ++i) store[i] = static_cast<std::uint8_t>((i * 37 + i / 251) % 256);
  const std::array<const Record*, 3> records{&kRecordA, &kRecordB, &kRecordC};
  for (std::size_t slot = 0; slot < records.size(); ++slot) {
    std::copy(records[slot]->begin(), records[slot]->end(), store.begin() + UnitOffset(kEvent, slot));
  }
  return store;
}

// The checked sectors with this store: headers and tails patterned per sector, the
// guard sectors' user data patterned too.
Bytes RawSectors(const Bytes& store) {
  Bytes raw(kCheckedSectors * kSectorBytes);
  for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>(0xA5 ^ (i * 13 + i / kSectorBytes));
  for (std::uint64_t s = 0; s < kEntitySectors; ++s) {
    std::copy_n(store.begin() + static_cast<std::ptrdiff_t>(s * kUserDataBytes), kUserDataBytes,
                raw.begin() + static_cast<std::ptrdiff_t>((s + 1) * kSectorBytes + kHeaderBytes));
  }
  return raw;
}

constexpr std::uint64_t kCheckedOffset = kFirstCheckedLba * kSectorBytes;

void WriteImage(const std::filesystem::path& path, const Bytes& store) {
  const Bytes raw = RawSectors(store);
  {
    std::ofstream out(path, std::ios::binary);
    out.seekp(static_cast<std::streamoff>(kCheckedOffset));
    out.write(reinterpret_cast<const char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
    if (!out) throw e2e::DriverError("cannot write the test image");
  }
  std::filesystem::resize_file(path, kImageBytes);  // the rest stays a hole
}

// The checked sectors as the image holds them now, read while the program has it open.
Bytes ReadRawSectors(const std::filesystem::path& path) {
  HANDLE file = CreateFileW(e2e::ProgramPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw e2e::DriverError("cannot open the image for reading");
  Bytes raw(kCheckedSectors * kSectorBytes);
  LARGE_INTEGER size{};
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(kCheckedOffset);
  DWORD read = 0;
  const bool ok = GetFileSizeEx(file, &size) && SetFilePointerEx(file, at, nullptr, FILE_BEGIN) &&
                  ReadFile(file, raw.data(), static_cast<DWORD>(raw.size()), &read, nullptr) && read == raw.size();
  CloseHandle(file);
  if (!ok) throw e2e::DriverError("cannot read the image's entity sectors");
  if (static_cast<std::uint64_t>(size.QuadPart) != kImageBytes) throw e2e::DriverError("the image changed its size");
  return raw;
}

// The differing bytes of two raw areas, by store offset where they lie in user data.
std::string Differences(const Bytes& actual, const Bytes& expected) {
  std::string text;
  int shown = 0;
  for (std::size_t i = 0; i < actual.size() && shown < 12; ++i) {
    if (actual[i] == expected[i]) continue;
    const std::uint64_t sector = i / kSectorBytes;
    const std::uint64_t within = i % kSectorBytes;
    const bool user_data = sector >= 1 && sector <= kEntitySectors && within >= kHeaderBytes &&
                           within < kHeaderBytes + kUserDataBytes;
    text += user_data ? "store " + std::to_string((sector - 1) * kUserDataBytes + within - kHeaderBytes)
                      : "raw " + std::to_string(i) + " (outside the files' user data)";
    text += ": " + std::to_string(actual[i]) + " instead of " + std::to_string(expected[i]) + "; ";
    ++shown;
  }
  return text.empty() ? "none" : text;
}

// ---------------------------------------------------------------------------------------
// Messages to the program's controls.

using e2e::corvane::ComboEdit;
using e2e::corvane::ComboRows;
using e2e::corvane::ComboSelection;

LRESULT Ask(const e2e::Window& window, UINT message, WPARAM wparam = 0, LPARAM lparam = 0) {
  return e2e::corvane::SendTo(window.handle(), message, wparam, lparam);
}

std::wstring ComboRowText(const e2e::Window& combo, int row) {
  const LRESULT length = Ask(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(row));
  if (length == CB_ERR) throw e2e::DriverError("list row " + std::to_string(row) + " cannot be read");
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  Ask(combo, CB_GETLBTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(length));
  return text;
}

// What a control shows: a list's selected row, a check box's state, a field's text.
std::wstring Shown(const e2e::Window& control) {
  const std::wstring kind = control.ClassName();
  if (kind == L"ComboBox") {
    const int row = ComboSelection(control);
    return row == CB_ERR ? L"(no row)" : ComboRowText(control, row);
  }
  if (kind == L"Button") return Ask(control, BM_GETCHECK) == BST_CHECKED ? L"[x]" : L"[ ]";
  return control.Text();
}

// Moves a drop-down list's selection with the arrow keys in its edit field, one row per
// key, as a user does.
void ChooseRow(const e2e::Window& combo, int row) {
  const e2e::Window edit = ComboEdit(combo);
  for (int keys = 0; keys < 512; ++keys) {
    const int now = ComboSelection(combo);
    if (now == row) return;
    Ask(edit, WM_KEYDOWN, now < row ? VK_DOWN : VK_UP, 1);
  }
  throw e2e::DriverError("the list did not reach row " + std::to_string(row));
}

// Drops the list down and closes it again without choosing.
void OpenAndCloseList(const e2e::Window& combo) {
  Ask(combo, CB_SHOWDROPDOWN, TRUE);
  Ask(combo, CB_SHOWDROPDOWN, FALSE);
}

// Selects the whole text of a field and types over it.
void TypeOver(const e2e::Window& field, std::wstring_view text) {
  Ask(field, EM_SETSEL, 0, -1);
  field.Type(text);
}

// A click into a field, which gives it the focus.
void ClickInto(const e2e::Window& field) {
  Ask(field, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
  Ask(field, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
}

void DeleteText(const e2e::Window& field) {
  Ask(field, EM_SETSEL, 0, -1);
  field.Type(L"\b");
}

// ---------------------------------------------------------------------------------------
// The program, with its four edit pages found by a control of each.

class EditPages {
 public:
  explicit EditPages(const e2e::Workspace& workspace)
      : workspace_(workspace),
        corvane_(KESSA_TOOL_CORVANE_EDITOR, workspace),
        character_(corvane_.PageWith(IDC_CMB_CHARACTER)),
        job_(corvane_.PageWith(IDC_CMB_JOB)),
        placement_(corvane_.PageWith(IDC_CMB_UNION)),
        raw_(corvane_.PageWith(IDC_EDT_RAW_20)) {}

  e2e::corvane::Corvane& corvane() { return corvane_; }
  e2e::Window Character(int id) const { return character_.Child(id); }
  e2e::Window Job(int id) const { return job_.Child(id); }
  e2e::Window Placement(int id) const { return placement_.Child(id); }
  e2e::Window Raw(int id) const { return raw_.Child(id); }

  // Opens the test image and selects a unit of it.
  void OpenImageAt(int event, int slot) {
    corvane_.OpenImage(workspace_ / kImageName);
    corvane_.ChooseEvent(event);
    corvane_.ChooseSlot(slot);
  }

  // "イメージを更新", Yes to the question, OK to the report.
  void WriteBack() {
    const e2e::MessageDialog question = corvane_.PressWriteBack();
    if (question.Text() != L"イメージファイルに書き込みますか?") throw e2e::DriverError("no write question");
    question.Answer(IDYES);
    const e2e::MessageDialog written = corvane_.tool().WaitForMessageBox();
    if (written.Text() != L"書き込みました。") {
      throw e2e::DriverError("the write-back reported " + toolkit::win32::Narrow(written.Text()));
    }
    written.Answer(IDOK);
  }

  Bytes RawSectorsNow() const { return ReadRawSectors(workspace_ / kImageName); }

 private:
  const e2e::Workspace& workspace_;
  e2e::corvane::Corvane corvane_;
  e2e::Window character_, job_, placement_, raw_;
};

// ---------------------------------------------------------------------------------------
// The templates as the program carries them, made into dialogs here and measured.

enum class Kind { List, SortedList, Number, HexView, Check, Label, Group };

struct TemplateControl {
  int id;
  Kind kind;
  const wchar_t* text;  // labels, group boxes and check boxes
  RECT units;           // x, y, width, height in dialog units
};

TemplateControl Control(int id, Kind kind, int x, int y, int width, int height, const wchar_t* text = L"") {
  return {id, kind, text, RECT{x, y, width, height}};
}
TemplateControl Text(Kind kind, const wchar_t* text, int x, int y, int width, int height) {
  return {IDC_STATIC, kind, text, RECT{x, y, width, height}};
}

std::vector<TemplateControl> CharacterPageLayout() {
  using K = Kind;
  return {Control(IDC_CMB_CHARACTER, K::List, 30, 18, 78, 102),
          Control(IDC_CMB_SEX, K::List, 30, 48, 78, 60),
          Control(IDC_CHK_ALLY_AFTER_BATTLE, K::Check, 12, 78, 95, 10, L"戦闘(イベント)終了後仲間"),
          Control(IDC_CHK_INHERIT_GUEST_DATA, K::Check, 12, 90, 90, 10, L"ゲストのデータを継承"),
          Control(IDC_CHK_STATUS_HIDDEN, K::Check, 12, 102, 58, 10, L"ステータス隠す"),
          Control(IDC_CHK_SEX_UNKNOWN_02, K::Check, 12, 114, 31, 10, L"不明"),
          Control(IDC_CHK_GUEST_MARKER, K::Check, 12, 126, 64, 10, L"ゲスト判定フラグ"),
          Control(IDC_CMB_NAME, K::List, 30, 162, 78, 102),
          Control(IDC_EDT_LEVEL, K::Number, 66, 186, 42, 14),
          Control(IDC_CMB_BIRTH_MONTH, K::List, 48, 210, 60, 102),
          Control(IDC_CMB_BIRTH_DAY, K::List, 48, 234, 60, 102),
          Control(IDC_EDT_BRAVE, K::Number, 66, 258, 40, 14),
          Control(IDC_EDT_FAITH, K::Number, 66, 276, 40, 14),
          Text(K::Label, L"キャラクター", 6, 6, 34, 8),
          Text(K::Label, L"性別", 6, 36, 16, 8),
          Text(K::Group, L"フラグ", 6, 66, 102, 78),
          Text(K::Label, L"名前", 6, 150, 16, 8),
          Text(K::Label, L"レベル", 6, 186, 19, 8),
          Text(K::Label, L"誕生日(月)", 6, 210, 35, 8),
          Text(K::Label, L"誕生日(日)", 6, 234, 35, 8),
          Text(K::Label, L"ブレイブ", 6, 258, 23, 8),
          Text(K::Label, L"フェイス", 6, 276, 22, 8)};
}

std::vector<TemplateControl> JobPageLayout() {
  using K = Kind;
  return {Control(IDC_CMB_REACHED_JOB, K::List, 30, 18, 78, 102),
          Control(IDC_EDT_JOB_LEVEL, K::Number, 66, 36, 40, 14),
          Control(IDC_CMB_JOB, K::List, 30, 60, 78, 102),
          Control(IDC_CMB_SECONDARY_ACTION, K::List, 6, 90, 102, 102),
          Control(IDC_CMB_REACTION, K::List, 6, 120, 102, 102),
          Control(IDC_CMB_SUPPORT, K::List, 6, 150, 102, 102),
          Control(IDC_CMB_MOVEMENT, K::List, 6, 180, 102, 102),
          Control(IDC_CMB_HEAD, K::List, 36, 204, 72, 102),
          Control(IDC_CMB_BODY, K::List, 36, 222, 72, 102),
          Control(IDC_CMB_ACCESSORY, K::List, 36, 240, 72, 102),
          Control(IDC_CMB_RIGHT_HAND, K::List, 36, 258, 72, 102),
          Control(IDC_CMB_LEFT_HAND, K::List, 36, 276, 72, 102),
          Text(K::Label, L"到達ジョブ", 6, 6, 32, 8),
          Text(K::Label, L"ジョブレベル", 6, 36, 35, 8),
          Text(K::Label, L"ジョブ", 6, 60, 17, 8),
          Text(K::Label, L"アクションアビリティ2", 6, 78, 57, 8),
          Text(K::Label, L"リアクションアビリティ", 6, 108, 58, 8),
          Text(K::Label, L"サポートアビリティ", 6, 138, 50, 8),
          Text(K::Label, L"ムーブアビリティ", 6, 168, 44, 8),
          Text(K::Label, L"頭", 6, 204, 8, 8),
          Text(K::Label, L"体", 6, 222, 8, 8),
          Text(K::Label, L"アクセサリ", 6, 240, 29, 8),
          Text(K::Label, L"右手", 6, 258, 16, 8),
          Text(K::Label, L"左手", 6, 276, 16, 8)};
}

std::vector<TemplateControl> PlacementPageLayout() {
  using K = Kind;
  return {Control(IDC_EDT_X, K::Number, 66, 144, 40, 14),
          Control(IDC_CHK_APPEARS, K::Check, 12, 36, 47, 10, L"出現フラグ"),
          Control(IDC_CHK_RANDOM_APPEARANCE, K::Check, 12, 48, 53, 10, L"ランダム出現"),
          Control(IDC_CHK_PLACEMENT_UNKNOWN_20, K::Check, 12, 60, 47, 10, L"不明+20h"),
          Control(IDC_CHK_ENEMY, K::Check, 12, 72, 38, 10, L"敵判定"),
          Control(IDC_CHK_CONTROLLABLE, K::Check, 12, 84, 46, 10, L"操作可能"),
          Control(IDC_CHK_UNCONSCIOUS, K::Check, 12, 96, 31, 10, L"気絶"),
          Control(IDC_CHK_PLACEMENT_UNKNOWN_02, K::Check, 12, 108, 47, 10, L"不明+02h"),
          Control(IDC_CHK_PLACEMENT_UNKNOWN_01, K::Check, 12, 120, 47, 10, L"不明+01h"),
          Control(IDC_EDT_Y, K::Number, 66, 162, 40, 14),
          Control(IDC_EDT_OPAQUE_1C, K::Number, 66, 198, 40, 14),
          Control(IDC_CMB_UNION, K::List, 48, 6, 60, 102),
          Control(IDC_EDT_GIL, K::Number, 66, 276, 40, 14),
          Control(IDC_CMB_DIRECTION, K::List, 66, 180, 42, 102),
          Control(IDC_CMB_FORCED_ACTION, K::List, 6, 228, 102, 102),
          Text(K::Label, L"UNION", 6, 6, 22, 8),
          Text(K::Group, L"フラグ", 6, 24, 102, 114),
          Text(K::Label, L"X座標", 6, 144, 20, 8),
          Text(K::Label, L"Y座標", 6, 162, 20, 8),
          Text(K::Label, L"方向", 6, 180, 16, 8),
          Text(K::Label, L"不明(1Ch)", 6, 198, 34, 8),
          Text(K::Label, L"強制アクションアビリティ1", 6, 216, 72, 8),
          Text(K::Label, L"戦利品アイテム", 6, 246, 46, 8),
          Text(K::Label, L"獲得ギル(×100)", 6, 276, 52, 8),
          Control(IDC_CMB_TROPHY_ITEM, K::SortedList, 6, 258, 102, 102)};
}

const std::array<const wchar_t*, 8> kRawLabels{L"不明(20h)", L"不明(21h)", L"不明(22h)", L"不明(23h)",
                                               L"不明(24h)", L"不明(25h)", L"不明(26h)", L"不明(27h)"};

std::vector<TemplateControl> RawBytePageLayout() {
  std::vector<TemplateControl> layout;
  for (int k = 0; k < 8; ++k) layout.push_back(Control(IDC_EDT_RAW_20 + k, Kind::Number, 78, 18 + 18 * k, 30, 14));
  for (int k = 0; k < 8; ++k) layout.push_back(Text(Kind::Label, kRawLabels[static_cast<std::size_t>(k)], 6, 18 + 18 * k, 32, 8));
  layout.push_back(Text(Kind::Label, L"16進数", 42, 6, 24, 8));
  layout.push_back(Text(Kind::Label, L"10進数", 78, 6, 24, 8));
  for (int k = 0; k < 8; ++k) layout.push_back(Control(IDC_EDT_HEX_20 + k, Kind::HexView, 42, 18 + 18 * k, 30, 14));
  return layout;
}

// A window as the dialog manager asked for it, before the control adjusted itself (a
// drop-down list shrinks to its closed height).
struct MadeWindow {
  HWND handle;
  HWND parent;
  RECT place;  // in the parent's client area
  LONG style;
  DWORD ex_style;
};

std::vector<MadeWindow>* g_made_windows = nullptr;

LRESULT CALLBACK RecordCreation(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HCBT_CREATEWND && g_made_windows != nullptr) {
    const CREATESTRUCTW& create = *reinterpret_cast<CBT_CREATEWNDW*>(lparam)->lpcs;
    g_made_windows->push_back({reinterpret_cast<HWND>(wparam), create.hwndParent,
                               RECT{create.x, create.y, create.x + create.cx, create.y + create.cy}, create.style,
                               create.dwExStyle});
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

// Records, while it lives, every window made on this thread.
class CreationRecord {
 public:
  explicit CreationRecord(std::vector<MadeWindow>& made)
      : hook_(SetWindowsHookExW(WH_CBT, RecordCreation, nullptr, GetCurrentThreadId())) {
    g_made_windows = &made;
  }
  ~CreationRecord() {
    UnhookWindowsHookEx(hook_);
    g_made_windows = nullptr;
  }
  CreationRecord(const CreationRecord&) = delete;
  CreationRecord& operator=(const CreationRecord&) = delete;

 private:
  HHOOK hook_;
};

// A page made here from the program's template, with nothing run on it.
class PageDialog {
 public:
  PageDialog(const std::filesystem::path& exe, const wchar_t* name) {
    const e2e::DialogTemplate page = e2e::ReadDialogTemplate(exe, name);
    std::vector<MadeWindow> made;
    {
      const CreationRecord record(made);
      dialog_.emplace(page);
    }
    for (const MadeWindow& window : made) {
      if (window.parent == dialog_->handle()) controls_.push_back(window);
    }
  }

  HWND handle() const { return dialog_->handle(); }
  // The controls in the order they were made, which is the template's.
  const std::vector<MadeWindow>& controls() const { return controls_; }

  // Units given as x, y, width, height.
  RECT Pixels(RECT units) const {
    return dialog_->Pixels(RECT{units.left, units.top, units.left + units.right, units.top + units.bottom});
  }

 private:
  std::optional<e2e::TemplateDialog> dialog_;
  std::vector<MadeWindow> controls_;
};

std::string Describe(RECT r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

const wchar_t* ClassOf(Kind kind) {
  switch (kind) {
    case Kind::List:
    case Kind::SortedList: return L"ComboBox";
    case Kind::Number:
    case Kind::HexView: return L"Edit";
    case Kind::Check:
    case Kind::Group: return L"Button";
    case Kind::Label: return L"Static";
  }
  return L"";
}

void ExpectControlMatches(const PageDialog& dialog, const MadeWindow& control, const TemplateControl& expected) {
  wchar_t class_name[64] = {};
  GetClassNameW(control.handle, class_name, 64);
  EXPECT_STREQ(class_name, ClassOf(expected.kind));
  EXPECT_EQ(GetDlgCtrlID(control.handle), expected.id);
  EXPECT_EQ(Describe(control.place), Describe(dialog.Pixels(expected.units)));
  const LONG style = control.style;
  switch (expected.kind) {
    case Kind::List:
    case Kind::SortedList:
      EXPECT_EQ(style & 3, CBS_DROPDOWN);
      EXPECT_EQ((style & CBS_SORT) != 0, expected.kind == Kind::SortedList);
      break;
    case Kind::Number:
    case Kind::HexView:
      EXPECT_EQ((style & ES_NUMBER) != 0, expected.kind == Kind::Number);
      // The dialog manager turns an edit field's border into a sunken client edge.
      EXPECT_TRUE((style & WS_BORDER) != 0 || (control.ex_style & WS_EX_CLIENTEDGE) != 0);
      break;
    case Kind::Check: EXPECT_EQ(style & BS_TYPEMASK, BS_AUTOCHECKBOX); break;
    case Kind::Group: EXPECT_EQ(style & BS_TYPEMASK, BS_GROUPBOX); break;
    case Kind::Label: break;
  }
  const bool reached_by_tab = expected.kind != Kind::Label && expected.kind != Kind::Group;
  EXPECT_EQ((style & WS_TABSTOP) != 0, reached_by_tab);
  if (expected.kind == Kind::Check || expected.kind == Kind::Group || expected.kind == Kind::Label) {
    wchar_t text[128] = {};
    GetWindowTextW(control.handle, text, 128);
    EXPECT_EQ(toolkit::win32::Narrow(text), toolkit::win32::Narrow(expected.text));
  }
}

struct PageLayoutCase {
  const wchar_t* name;
  std::vector<TemplateControl> (*layout)();
};

class PageTemplateTest : public ::testing::TestWithParam<PageLayoutCase> {};

TEST_P(PageTemplateTest, HasEveryControlAtItsPlaceWithItsLabelInTemplateOrder) {
  const PageDialog dialog(KESSA_TOOL_CORVANE_EDITOR, GetParam().name);
  const LONG style = GetWindowLongW(dialog.handle(), GWL_STYLE);
  EXPECT_NE(style & WS_CHILD, 0);
  EXPECT_NE(style & WS_CAPTION, WS_CAPTION);
  EXPECT_EQ(style & WS_VISIBLE, 0);
  RECT client{};
  GetClientRect(dialog.handle(), &client);
  EXPECT_EQ(Describe(client), Describe(dialog.Pixels(RECT{0, 0, 117, 296})));

  LOGFONTW font{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(dialog.handle(), WM_GETFONT, 0, 0)), sizeof font, &font);
  EXPECT_STREQ(font.lfFaceName, L"MS UI Gothic");
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(font.lfHeight, -MulDiv(10, GetDeviceCaps(screen, LOGPIXELSY), 72));
  ReleaseDC(nullptr, screen);

  const std::vector<TemplateControl> layout = GetParam().layout();
  const std::vector<MadeWindow>& controls = dialog.controls();
  ASSERT_EQ(controls.size(), layout.size());
  EXPECT_NE(controls.front().style & WS_GROUP, 0) << "the first control starts a group";
  for (std::size_t i = 0; i < layout.size(); ++i) {
    SCOPED_TRACE("control " + std::to_string(i) + ", id " + std::to_string(layout[i].id));
    ExpectControlMatches(dialog, controls[i], layout[i]);
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, PageTemplateTest,
                         ::testing::Values(PageLayoutCase{L"IDD_DIALOG2", CharacterPageLayout},
                                           PageLayoutCase{L"IDD_DIALOG3", JobPageLayout},
                                           PageLayoutCase{L"IDD_DIALOG4", PlacementPageLayout},
                                           PageLayoutCase{L"IDD_DIALOG5", RawBytePageLayout}));

// ---------------------------------------------------------------------------------------
// The pages in the running program.

class CorvanePagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initial_store_ = InitialStore();
    WriteImage(workspace_ / kImageName, initial_store_);
  }

  e2e::Workspace workspace_;
  Bytes initial_store_;
};

std::wstring Hex2(std::size_t code) {
  constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
  return {kDigits[code >> 4 & 15], kDigits[code & 15]};
}

TEST_F(CorvanePagesTest, ListsHoldTheirTablesAndNumberFieldsTheirTypingLimits) {
  EditPages pages(workspace_);
  struct ListCase {
    e2e::Window list;
    std::size_t rows;
    std::vector<std::pair<std::size_t, std::wstring>> telling_rows;
  };
  const std::vector<ListCase> lists{
      {pages.Character(IDC_CMB_CHARACTER), 256, {{0, L"00 未定"}, {0x80, L"80 男性汎用"}, {0x83, L"83 ????????"}}},
      {pages.Character(IDC_CMB_SEX), 5, {{0, L"男"}, {1, L"女"}, {2, L"モンスター"}, {3, L"未定 数値0"}, {4, L"????"}}},
      {pages.Character(IDC_CMB_NAME), 256, {{0, L"00 未定"}, {0xFE, L"FE ????"}, {0xFF, L"FF ランダム"}}},
      {pages.Character(IDC_CMB_BIRTH_MONTH), 15, {{0, L"00 ?月"}, {10, L"0A 10月"}, {13, L"0D ????"}, {14, L"0E ランダム"}}},
      {pages.Character(IDC_CMB_BIRTH_DAY), 34, {{0, L"00 ?日"}, {10, L"0A 10日"}, {31, L"1F 31日"}, {32, L"20 ????"}, {33, L"21 ランダム"}}},
      {pages.Job(IDC_CMB_REACHED_JOB), 21, {{0, L"00 主ジョブ"}, {7, L"07 時魔道士 "}, {20, L"14 ????????"}}},
      {pages.Job(IDC_CMB_JOB), 256, {{0, L"00 ????????"}, {0x4B, L"4B アイテム士"}, {0x92, L"92 ジョブ予約"}}},
      {pages.Job(IDC_CMB_SECONDARY_ACTION), 256, {{0, L"00 なし"}, {0x0A, L"0A 白魔法"}, {0xFE, L"FE ランダム"}}},
      {pages.Job(IDC_CMB_REACTION), 96, {{0, L"1A0  ????????"}, {6, L"1A6 Ａセーブ"}, {94, L"1FE ランダム"}}},
      {pages.Job(IDC_CMB_SUPPORT), 96, {{0x26, L"1C6 重装備可能"}, {95, L"1FF ????????"}}},
      {pages.Job(IDC_CMB_MOVEMENT), 96, {{0x46, L"1E6 Ｍｏｖｅ＋１"}, {0x5D, L"1FD アイテム発見移動"}}},
      {pages.Job(IDC_CMB_HEAD), 256, {{0, L"00 ????????"}, {0x90, L"90 レザーヘルム"}, {0xFE, L"FE ランダム"}}},
      {pages.Placement(IDC_CMB_UNION), 9, {{0, L"00 神竜騎士団"}, {3, L"03 骸旅団"}, {4, L"04 その他の騎士団"}, {8, L"08 "}}},
      {pages.Placement(IDC_CMB_DIRECTION), 9, {{0, L"00 南"}, {3, L"03 東"}, {5, L"05 西 上段"}, {8, L"08 ?"}}},
      {pages.Placement(IDC_CMB_FORCED_ACTION), 256, {{0x01, L"01 たたかう"}, {0xFF, L"FF ????"}}},
      {pages.Placement(IDC_CMB_TROPHY_ITEM), 256, {{0xF0, L"F0 ポーション"}, {0xFD, L"FD フェニックスの尾"}}},
  };
  for (const ListCase& c : lists) {
    SCOPED_TRACE("list " + std::to_string(c.list.Id()));
    const std::vector<std::wstring> rows = ComboRows(c.list);
    ASSERT_EQ(rows.size(), c.rows);
    for (const auto& [row, label] : c.telling_rows) EXPECT_EQ(rows[row], label) << "row " << row;
  }

  // Lists sharing a table show the same rows in the same order; the sorted trophy list
  // keeps code order because every label starts with its code.
  const std::vector<std::wstring> items = ComboRows(pages.Job(IDC_CMB_HEAD));
  for (int id : {IDC_CMB_BODY, IDC_CMB_ACCESSORY, IDC_CMB_RIGHT_HAND, IDC_CMB_LEFT_HAND}) {
    EXPECT_EQ(ComboRows(pages.Job(id)), items) << "list " << id;
  }
  EXPECT_EQ(ComboRows(pages.Placement(IDC_CMB_TROPHY_ITEM)), items);
  for (std::size_t code = 0; code < items.size(); ++code) EXPECT_EQ(items[code].substr(0, 2), Hex2(code));
  EXPECT_EQ(ComboRows(pages.Placement(IDC_CMB_FORCED_ACTION)), ComboRows(pages.Job(IDC_CMB_SECONDARY_ACTION)));
  const std::vector<std::wstring> abilities = ComboRows(pages.Job(IDC_CMB_REACTION));
  EXPECT_EQ(ComboRows(pages.Job(IDC_CMB_SUPPORT)), abilities);
  EXPECT_EQ(ComboRows(pages.Job(IDC_CMB_MOVEMENT)), abilities);

  const std::vector<std::pair<e2e::Window, LRESULT>> limits{
      {pages.Character(IDC_EDT_LEVEL), 3}, {pages.Character(IDC_EDT_BRAVE), 3},
      {pages.Character(IDC_EDT_FAITH), 3}, {pages.Job(IDC_EDT_JOB_LEVEL), 1},
      {pages.Placement(IDC_EDT_X), 2},     {pages.Placement(IDC_EDT_Y), 2},
      {pages.Placement(IDC_EDT_OPAQUE_1C), 3}, {pages.Placement(IDC_EDT_GIL), 3}};
  for (const auto& [field, limit] : limits) EXPECT_EQ(Ask(field, EM_GETLIMITTEXT), limit) << "field " << field.Id();
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(Ask(pages.Raw(IDC_EDT_RAW_20 + k), EM_GETLIMITTEXT), 3);
    EXPECT_GT(Ask(pages.Raw(IDC_EDT_HEX_20 + k), EM_GETLIMITTEXT), 3) << "the views are not limited";
  }

  // Digits only, and no more than the limit.
  const e2e::Window x = pages.Placement(IDC_EDT_X);
  TypeOver(x, L"1a2-3");
  EXPECT_EQ(x.Text(), L"12");
}

// What each control of the four pages shows for a record: list rows by their label,
// check boxes as [x] or [ ], number fields and views by their text.
using Expected = std::vector<std::pair<int, std::wstring>>;

struct ShownRecord {
  std::size_t slot;
  Expected character, job, placement, raw;
};

const std::wstring kTicked = L"[x]";
const std::wstring kClear = L"[ ]";

std::vector<ShownRecord> ShownRecords() {
  return {
      {0,
       {{IDC_CMB_CHARACTER, L"83 ????????"}, {IDC_CMB_SEX, L"男"}, {IDC_CHK_ALLY_AFTER_BATTLE, kTicked},
        {IDC_CHK_INHERIT_GUEST_DATA, kTicked}, {IDC_CHK_STATUS_HIDDEN, kClear}, {IDC_CHK_SEX_UNKNOWN_02, kTicked},
        {IDC_CHK_GUEST_MARKER, kTicked}, {IDC_CMB_NAME, L"FF ランダム"}, {IDC_EDT_LEVEL, L"255"},
        {IDC_CMB_BIRTH_MONTH, L"0D ????"}, {IDC_CMB_BIRTH_DAY, L"21 ランダム"}, {IDC_EDT_BRAVE, L"150"},
        {IDC_EDT_FAITH, L"254"}},
       {{IDC_CMB_REACHED_JOB, L"14 ????????"}, {IDC_EDT_JOB_LEVEL, L"5"}, {IDC_CMB_JOB, L"4B アイテム士"},
        {IDC_CMB_SECONDARY_ACTION, L"FE ランダム"}, {IDC_CMB_REACTION, L"1A0  ????????"},
        {IDC_CMB_SUPPORT, L"1FE ランダム"}, {IDC_CMB_MOVEMENT, L"1A0  ????????"}, {IDC_CMB_HEAD, L"90 レザーヘルム"},
        {IDC_CMB_BODY, L"BA 服"}, {IDC_CMB_ACCESSORY, L"F0 ポーション"}, {IDC_CMB_RIGHT_HAND, L"13 ブロードソード"},
        {IDC_CMB_LEFT_HAND, L"81 バックラー"}},
       {{IDC_CMB_UNION, L"08 "}, {IDC_CHK_APPEARS, kTicked}, {IDC_CHK_RANDOM_APPEARANCE, kClear},
        {IDC_CHK_PLACEMENT_UNKNOWN_20, kTicked}, {IDC_CHK_ENEMY, kClear}, {IDC_CHK_CONTROLLABLE, kClear},
        {IDC_CHK_UNCONSCIOUS, kTicked}, {IDC_CHK_PLACEMENT_UNKNOWN_02, kClear},
        {IDC_CHK_PLACEMENT_UNKNOWN_01, kTicked}, {IDC_EDT_X, L"30"}, {IDC_EDT_Y, L"17"},
        {IDC_CMB_DIRECTION, L"06 北 上段"}, {IDC_EDT_OPAQUE_1C, L"0"}, {IDC_CMB_FORCED_ACTION, L"0A 白魔法"},
        {IDC_CMB_TROPHY_ITEM, L"FD フェニックスの尾"}, {IDC_EDT_GIL, L"255"}},
       {{IDC_EDT_RAW_20, L"0"}, {IDC_EDT_HEX_20, L"0"}, {IDC_EDT_RAW_21, L"171"}, {IDC_EDT_HEX_21, L"AB"},
        {IDC_EDT_RAW_22, L"1"}, {IDC_EDT_HEX_22, L"1"}, {IDC_EDT_RAW_23, L"10"}, {IDC_EDT_HEX_23, L"A"},
        {IDC_EDT_RAW_24, L"254"}, {IDC_EDT_HEX_24, L"FE"}, {IDC_EDT_RAW_25, L"255"}, {IDC_EDT_HEX_25, L"FF"},
        {IDC_EDT_RAW_26, L"16"}, {IDC_EDT_HEX_26, L"10"}, {IDC_EDT_RAW_27, L"100"}, {IDC_EDT_HEX_27, L"64"}}},
      {1,
       {{IDC_CMB_CHARACTER, L"00 未定"}, {IDC_CMB_SEX, L"????"}, {IDC_CHK_ALLY_AFTER_BATTLE, kClear},
        {IDC_CHK_INHERIT_GUEST_DATA, kClear}, {IDC_CHK_STATUS_HIDDEN, kClear}, {IDC_CHK_SEX_UNKNOWN_02, kClear},
        {IDC_CHK_GUEST_MARKER, kClear}, {IDC_CMB_NAME, L"00 未定"}, {IDC_EDT_LEVEL, L"0"},
        {IDC_CMB_BIRTH_MONTH, L"0E ランダム"}, {IDC_CMB_BIRTH_DAY, L"20 ????"}, {IDC_EDT_BRAVE, L"0"},
        {IDC_EDT_FAITH, L"100"}},
       {{IDC_CMB_REACHED_JOB, L"00 主ジョブ"}, {IDC_EDT_JOB_LEVEL, L"0"}, {IDC_CMB_JOB, L"00 ????????"},
        {IDC_CMB_SECONDARY_ACTION, L"00 なし"}, {IDC_CMB_REACTION, L"1A0  ????????"},
        {IDC_CMB_SUPPORT, L"1A6 Ａセーブ"}, {IDC_CMB_MOVEMENT, L"1E6 Ｍｏｖｅ＋１"}, {IDC_CMB_HEAD, L"00 ????????"},
        {IDC_CMB_BODY, L"FE ランダム"}, {IDC_CMB_ACCESSORY, L"FF ????????"}, {IDC_CMB_RIGHT_HAND, L"01 ダガー"},
        {IDC_CMB_LEFT_HAND, L"33 ロッド"}},
       {{IDC_CMB_UNION, L"03 骸旅団"}, {IDC_CHK_APPEARS, kClear}, {IDC_CHK_RANDOM_APPEARANCE, kTicked},
        {IDC_CHK_PLACEMENT_UNKNOWN_20, kClear}, {IDC_CHK_ENEMY, kTicked}, {IDC_CHK_CONTROLLABLE, kTicked},
        {IDC_CHK_UNCONSCIOUS, kClear}, {IDC_CHK_PLACEMENT_UNKNOWN_02, kTicked},
        {IDC_CHK_PLACEMENT_UNKNOWN_01, kClear}, {IDC_EDT_X, L"0"}, {IDC_EDT_Y, L"0"}, {IDC_CMB_DIRECTION, L"08 ?"},
        {IDC_EDT_OPAQUE_1C, L"200"}, {IDC_CMB_FORCED_ACTION, L"01 たたかう"}, {IDC_CMB_TROPHY_ITEM, L"00 ????????"},
        {IDC_EDT_GIL, L"0"}},
       {{IDC_EDT_RAW_20, L"255"}, {IDC_EDT_HEX_20, L"FF"}, {IDC_EDT_RAW_27, L"0"}, {IDC_EDT_HEX_27, L"0"}}},
      {2,
       {{IDC_CMB_CHARACTER, L"80 男性汎用"}, {IDC_CMB_SEX, L"モンスター"}, {IDC_CHK_ALLY_AFTER_BATTLE, kTicked},
        {IDC_CHK_INHERIT_GUEST_DATA, kTicked}, {IDC_CHK_STATUS_HIDDEN, kTicked}, {IDC_CHK_SEX_UNKNOWN_02, kTicked},
        {IDC_CHK_GUEST_MARKER, kTicked}, {IDC_EDT_LEVEL, L"99"}, {IDC_CMB_BIRTH_MONTH, L"0D ????"},
        {IDC_CMB_BIRTH_DAY, L"20 ????"}, {IDC_EDT_BRAVE, L"254"}, {IDC_EDT_FAITH, L"0"}},
       {{IDC_CMB_REACHED_JOB, L"13 ものまね士 "}, {IDC_EDT_JOB_LEVEL, L"8"}, {IDC_CMB_JOB, L"5E チョコボ"},
        {IDC_CMB_SECONDARY_ACTION, L"01 たたかう"}, {IDC_CMB_REACTION, L"1FF ????????"},
        {IDC_CMB_SUPPORT, L"1A0  ????????"}, {IDC_CMB_HEAD, L"01 ダガー"}},
       {{IDC_CMB_UNION, L"08 "}, {IDC_CHK_APPEARS, kClear}, {IDC_CHK_PLACEMENT_UNKNOWN_01, kClear},
        {IDC_EDT_X, L"17"}, {IDC_CMB_DIRECTION, L"08 ?"}, {IDC_EDT_OPAQUE_1C, L"1"},
        {IDC_CMB_FORCED_ACTION, L"FF ????"}, {IDC_CMB_TROPHY_ITEM, L"01 ダガー"}, {IDC_EDT_GIL, L"1"}},
       {{IDC_EDT_RAW_20, L"1"}, {IDC_EDT_RAW_27, L"8"}, {IDC_EDT_HEX_27, L"8"}}},
  };
}

void ExpectPageShows(const std::function<e2e::Window(int)>& control, const Expected& expected) {
  for (const auto& [id, text] : expected) {
    EXPECT_EQ(toolkit::win32::Narrow(Shown(control(id))), toolkit::win32::Narrow(text)) << "control " << id;
  }
}

TEST_F(CorvanePagesTest, ShowingAUnitFillsTheFourPagesByTheDisplayRulesAndStoresNothing) {
  EditPages pages(workspace_);
  pages.OpenImageAt(kEvent, 0);
  for (const ShownRecord& record : ShownRecords()) {
    SCOPED_TRACE("slot " + std::to_string(record.slot));
    pages.corvane().ChooseSlot(static_cast<int>(record.slot));
    ExpectPageShows([&](int id) { return pages.Character(id); }, record.character);
    ExpectPageShows([&](int id) { return pages.Job(id); }, record.job);
    ExpectPageShows([&](int id) { return pages.Placement(id); }, record.placement);
    ExpectPageShows([&](int id) { return pages.Raw(id); }, record.raw);
  }
  // Showing 30 as x, 150 as brave and the rows for other values changed nothing.
  pages.WriteBack();
  const Bytes expected = RawSectors(initial_store_);
  EXPECT_EQ(Differences(pages.RawSectorsNow(), expected), "none");

  // Quick setup shows the job page's random rows at once.
  pages.corvane().Press(IDC_BTN_QUICK_SETUP);
  ExpectPageShows([&](int id) { return pages.Job(id); },
                  {{IDC_EDT_JOB_LEVEL, L"8"}, {IDC_CMB_SECONDARY_ACTION, L"FE ランダム"},
                   {IDC_CMB_REACTION, L"1FE ランダム"}, {IDC_CMB_SUPPORT, L"1FE ランダム"},
                   {IDC_CMB_MOVEMENT, L"1FE ランダム"}, {IDC_CMB_HEAD, L"FE ランダム"}, {IDC_CMB_BODY, L"FE ランダム"},
                   {IDC_CMB_ACCESSORY, L"FE ランダム"}, {IDC_CMB_RIGHT_HAND, L"FE ランダム"},
                   {IDC_CMB_LEFT_HAND, L"FE ランダム"}, {IDC_CMB_JOB, L"5E チョコボ"}});
}

// One user action on a page and the store bytes it must leave (record offset, value) in
// the selected unit.
struct EditStep {
  std::string what;
  std::function<void(EditPages&)> act;
  std::vector<std::pair<std::size_t, std::uint8_t>> stored;
  std::function<void(EditPages&)> then = [](EditPages&) {};
};

TEST_F(CorvanePagesTest, EveryChangeReachesTheStoreAtOnceAndChangesOnlyItsBytes) {
  EditPages pages(workspace_);
  pages.OpenImageAt(kEvent, 0);
  const std::vector<EditStep> steps{
      {"character 80h", [](EditPages& c) { ChooseRow(c.Character(IDC_CMB_CHARACTER), 0x80); }, {{0x00, 0x80}},
       [](EditPages& c) { EXPECT_EQ(c.corvane().UnitLines()[0], L"80 男性汎用"); }},
      {"sex 女 keeps bits 4-0", [](EditPages& c) { ChooseRow(c.Character(IDC_CMB_SEX), 1); }, {{0x01, 0x5B}}},
      {"clearing the ally box clears bit 10h", [](EditPages& c) { c.Character(IDC_CHK_ALLY_AFTER_BATTLE).Click(); },
       {{0x01, 0x4B}}},
      {"level 42", [](EditPages& c) { TypeOver(c.Character(IDC_EDT_LEVEL), L"42"); }, {{0x03, 42}}},
      {"month 03", [](EditPages& c) { ChooseRow(c.Character(IDC_CMB_BIRTH_MONTH), 3); }, {{0x04, 3}}},
      {"month row 0D ???? stores 0", [](EditPages& c) { ChooseRow(c.Character(IDC_CMB_BIRTH_MONTH), 13); },
       {{0x04, 0}}},
      {"opening and closing the day list stores nothing",
       [](EditPages& c) { OpenAndCloseList(c.Character(IDC_CMB_BIRTH_DAY)); }, {}},
      {"opening and closing the reached-job list on 14 ???????? stores nothing",
       [](EditPages& c) { OpenAndCloseList(c.Job(IDC_CMB_REACHED_JOB)); }, {}},
      {"support row 0 from 1FEh", [](EditPages& c) { ChooseRow(c.Job(IDC_CMB_SUPPORT), 0); },
       {{0x0E, 0x00}, {0x0F, 0x00}}},
      {"movement 1FE ランダム", [](EditPages& c) { ChooseRow(c.Job(IDC_CMB_MOVEMENT), 94); },
       {{0x10, 0xFE}, {0x11, 0x01}}},
      {"job level 9 stores 8", [](EditPages& c) { TypeOver(c.Job(IDC_EDT_JOB_LEVEL), L"9"); }, {{0x09, 8}}},
      {"job 4Ch", [](EditPages& c) { ChooseRow(c.Job(IDC_CMB_JOB), 0x4C); }, {{0x0A, 0x4C}},
       [](EditPages& c) { EXPECT_EQ(c.corvane().JobLines()[0], ComboRowText(c.Job(IDC_CMB_JOB), 0x4C)); }},
      {"head FE ランダム", [](EditPages& c) { ChooseRow(c.Job(IDC_CMB_HEAD), 0xFE); }, {{0x12, 0xFE}}},
      {"union 03 骸旅団", [](EditPages& c) { ChooseRow(c.Placement(IDC_CMB_UNION), 3); }, {{0x17, 3}}},
      {"ticking the enemy box sets bit 10h", [](EditPages& c) { c.Placement(IDC_CHK_ENEMY).Click(); },
       {{0x18, 0xB5}}},
      {"clicking into the x field showing 30 stores nothing", [](EditPages& c) { ClickInto(c.Placement(IDC_EDT_X)); },
       {}},
      {"x 2, then 25 stores 17", [](EditPages& c) { TypeOver(c.Placement(IDC_EDT_X), L"25"); }, {{0x19, 17}}},
      {"direction 05 西 上段", [](EditPages& c) { ChooseRow(c.Placement(IDC_CMB_DIRECTION), 5); },
       {{0x1B, 0x81}}},
      {"gil 300 stores 255 over 255", [](EditPages& c) { TypeOver(c.Placement(IDC_EDT_GIL), L"300"); }, {}},
      {"trophy F0h in the sorted list", [](EditPages& c) { ChooseRow(c.Placement(IDC_CMB_TROPHY_ITEM), 0xF0); },
       {{0x1E, 0xF0}}},
      {"raw 21h: 300 stores 255", [](EditPages& c) { TypeOver(c.Raw(IDC_EDT_RAW_21), L"300"); }, {{0x21, 255}}},
      {"raw 23h: deleting stores 0", [](EditPages& c) { DeleteText(c.Raw(IDC_EDT_RAW_23)); }, {{0x23, 0}}},
      {"typing into a view stores nothing", [](EditPages& c) { TypeOver(c.Raw(IDC_EDT_HEX_24), L"12"); }, {}},
  };
  Bytes store = initial_store_;
  for (const EditStep& step : steps) {
    SCOPED_TRACE(step.what);
    step.act(pages);
    step.then(pages);
    for (const auto& [offset, value] : step.stored) store[UnitOffset(kEvent, 0) + offset] = value;
    pages.WriteBack();
    ASSERT_EQ(Differences(pages.RawSectorsNow(), RawSectors(store)), "none");
  }

  // The fields go on showing what was typed; the views show the stored bytes.
  EXPECT_EQ(pages.Placement(IDC_EDT_X).Text(), L"25");
  EXPECT_EQ(pages.Placement(IDC_EDT_GIL).Text(), L"300");
  EXPECT_EQ(pages.Raw(IDC_EDT_RAW_21).Text(), L"300");
  EXPECT_EQ(pages.Raw(IDC_EDT_HEX_21).Text(), L"FF");
  EXPECT_EQ(pages.Raw(IDC_EDT_HEX_23).Text(), L"0");
  EXPECT_EQ(pages.Raw(IDC_EDT_HEX_24).Text(), L"12");
}

TEST_F(CorvanePagesTest, PlacementEditsOfXYAndTheEnemyFlagRepaintThePreviewAtOnce) {
  using e2e::corvane::EnemyIndex;
  using e2e::corvane::kFriendIndex;
  using e2e::corvane::kMapIndex;
  using e2e::corvane::SquaresNotShown;
  // An event whose only unit, a friend in slot 4, stands at (5, 2).
  constexpr std::size_t kMapEvent = 7;
  constexpr std::size_t kSlot = 4;
  Bytes store = initial_store_;
  for (std::size_t slot = 0; slot < 16; ++slot) store[UnitOffset(kMapEvent, slot)] = 0x00;
  const std::size_t unit = UnitOffset(kMapEvent, kSlot);
  store[unit + 0x00] = 0x01;
  store[unit + 0x18] = 0x00;
  store[unit + 0x19] = 5;
  store[unit + 0x1A] = 2;
  WriteImage(workspace_ / kImageName, store);
  e2e::corvane::WritePreviewFiles(workspace_);

  EditPages pages(workspace_);
  e2e::corvane::Corvane& corvane = pages.corvane();
  // The squares looked at lie right of the right tab control, which wider fonts than the
  // template's push into the preview's left columns.
  ASSERT_LT(corvane.Control(IDC_TAB_EDIT_PAGES).Placement().right, e2e::corvane::kPreviewX + 5 * 16);
  // The frame's test keeps its preview in the bottom right corner.
  e2e::corvane::MovePreviewIntoCorner(corvane, e2e::corvane::ScreenCorner::BottomLeft);
  pages.OpenImageAt(kMapEvent, kSlot);
  corvane.ChooseMap(1);
  e2e::corvane::ClickTab(corvane.Control(IDC_TAB_EDIT_PAGES), 2);
  ASSERT_EQ(SquaresNotShown(corvane.frame(), {{5, 2, kFriendIndex}, {13, 2, kMapIndex[1]}}), "none");

  // Every keystroke in X moves the marker: "1" to (1, 2), "3" to (13, 2).
  const e2e::Window x = pages.Placement(IDC_EDT_X);
  Ask(x, EM_SETSEL, 0, -1);
  x.Type(L"1");
  EXPECT_EQ(SquaresNotShown(corvane.frame(), {{5, 2, kMapIndex[1]}}), "none");
  x.Type(L"3");
  EXPECT_EQ(SquaresNotShown(corvane.frame(), {{5, 2, kMapIndex[1]}, {13, 2, kFriendIndex}}), "none");

  TypeOver(pages.Placement(IDC_EDT_Y), L"9");
  EXPECT_EQ(SquaresNotShown(corvane.frame(), {{13, 2, kMapIndex[1]}, {13, 9, kFriendIndex}}), "none");

  // The enemy flag swaps the friend marker for the slot's enemy marker and back.
  const e2e::Window enemy = pages.Placement(IDC_CHK_ENEMY);
  enemy.Click();
  EXPECT_EQ(SquaresNotShown(corvane.frame(), {{13, 9, EnemyIndex(kSlot + 1)}}), "none");
  enemy.Click();
  EXPECT_EQ(SquaresNotShown(corvane.frame(), {{13, 9, kFriendIndex}}), "none");
}

TEST_F(CorvanePagesTest, TypingOneFiveZeroAsBraveStoresOneFifteenHundredAndKeepsShowing150) {
  EditPages pages(workspace_);
  pages.OpenImageAt(kEvent, 1);
  const e2e::Window brave = pages.Character(IDC_EDT_BRAVE);
  ASSERT_EQ(brave.Text(), L"0");
  Ask(brave, EM_SETSEL, 0, -1);
  Bytes store = initial_store_;
  const std::size_t brave_offset = UnitOffset(kEvent, 1) + 0x06;
  for (const auto& [key, stored] : std::vector<std::pair<std::wstring, std::uint8_t>>{{L"1", 1}, {L"5", 15}, {L"0", 100}}) {
    SCOPED_TRACE("after typing " + toolkit::win32::Narrow(key));
    brave.Type(key);
    store[brave_offset] = stored;
    pages.WriteBack();
    ASSERT_EQ(Differences(pages.RawSectorsNow(), RawSectors(store)), "none");
  }
  EXPECT_EQ(brave.Text(), L"150");
  pages.corvane().ChooseSlot(2);
  EXPECT_EQ(brave.Text(), L"254");
  pages.corvane().ChooseSlot(1);
  EXPECT_EQ(brave.Text(), L"100");
}

TEST_F(CorvanePagesTest, RawByteFieldUpdatesItsHexadecimalViewAtEveryKeystroke) {
  EditPages pages(workspace_);
  pages.OpenImageAt(kEvent, 0);
  const e2e::Window field = pages.Raw(IDC_EDT_RAW_26);
  const e2e::Window view = pages.Raw(IDC_EDT_HEX_26);
  ASSERT_EQ(view.Text(), L"10");
  Ask(field, EM_SETSEL, 0, -1);
  for (const auto& [key, shown] : std::vector<std::pair<std::wstring, std::wstring>>{{L"1", L"1"}, {L"7", L"11"}, {L"1", L"AB"}}) {
    field.Type(key);
    EXPECT_EQ(view.Text(), shown);
  }
  EXPECT_EQ(field.Text(), L"171");
  Bytes store = initial_store_;
  store[UnitOffset(kEvent, 0) + 0x26] = 171;
  pages.WriteBack();
  EXPECT_EQ(Differences(pages.RawSectorsNow(), RawSectors(store)), "none");
}

}  // namespace
