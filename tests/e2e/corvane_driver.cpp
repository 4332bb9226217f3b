#include "tests/e2e/corvane_driver.h"

#include <commctrl.h>

#include <algorithm>

#include "corvane/corvane_resource.h"
#include "toolkit/byte_order.h"

namespace e2e::corvane {
namespace {

constexpr int kSlots = 16;

}  // namespace

LRESULT SendTo(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(window, message, wparam, lparam, SMTO_NORMAL, static_cast<UINT>(kStepTimeout.count()),
                           &result)) {
    throw DriverError("the tool did not answer message " + std::to_string(message));
  }
  return static_cast<LRESULT>(result);
}

RemoteBuffer::RemoteBuffer(HWND window, std::size_t bytes) : bytes_(bytes) {
  DWORD process_id = 0;
  GetWindowThreadProcessId(window, &process_id);
  process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, process_id);
  if (process_ == nullptr) throw DriverError("cannot reach the tool's memory");
  address_ = VirtualAllocEx(process_, nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (address_ == nullptr) {
    CloseHandle(process_);
    throw DriverError("cannot allocate in the tool's memory");
  }
}

RemoteBuffer::~RemoteBuffer() {
  VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
  CloseHandle(process_);
}

LPARAM RemoteBuffer::at(std::size_t offset) const {
  return reinterpret_cast<LPARAM>(static_cast<char*>(address_) + offset);
}

void RemoteBuffer::Write(const void* from, std::size_t count, std::size_t offset) const {
  if (offset + count > bytes_ ||
      !WriteProcessMemory(process_, static_cast<char*>(address_) + offset, from, count, nullptr)) {
    throw DriverError("cannot write the tool's memory");
  }
}

void RemoteBuffer::Read(void* into, std::size_t count, std::size_t offset) const {
  if (offset + count > bytes_ ||
      !ReadProcessMemory(process_, static_cast<char*>(address_) + offset, into, count, nullptr)) {
    throw DriverError("cannot read the tool's memory");
  }
}

std::vector<std::wstring> TabTexts(const Window& tab) {
  constexpr std::size_t kTextChars = 64;
  RemoteBuffer buffer(tab.handle(), sizeof(TCITEMW) + kTextChars * sizeof(wchar_t));
  std::vector<std::wstring> texts;
  const LRESULT count = SendTo(tab.handle(), TCM_GETITEMCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = reinterpret_cast<wchar_t*>(buffer.at(sizeof(TCITEMW)));
    item.cchTextMax = kTextChars;
    buffer.Write(&item, sizeof(item));
    SendTo(tab.handle(), TCM_GETITEMW, static_cast<WPARAM>(i), buffer.at());
    wchar_t text[kTextChars] = {};
    buffer.Read(text, sizeof(text), sizeof(TCITEMW));
    text[kTextChars - 1] = L'\0';
    texts.emplace_back(text);
  }
  return texts;
}

int SelectedTab(const Window& tab) { return static_cast<int>(SendTo(tab.handle(), TCM_GETCURSEL, 0, 0)); }

void ClickTab(const Window& tab, int index) {
  RemoteBuffer buffer(tab.handle(), sizeof(RECT));
  if (!SendTo(tab.handle(), TCM_GETITEMRECT, static_cast<WPARAM>(index), buffer.at())) {
    throw DriverError("tab " + std::to_string(index) + " has no place");
  }
  RECT item{};
  buffer.Read(&item, sizeof(item));
  const LPARAM point = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
  SendTo(tab.handle(), WM_LBUTTONDOWN, MK_LBUTTON, point);
  SendTo(tab.handle(), WM_LBUTTONUP, 0, point);
}

RECT TabDisplayArea(const Window& tab) {
  RemoteBuffer buffer(tab.handle(), sizeof(RECT));
  RECT area = tab.ClientRect();
  buffer.Write(&area, sizeof(area));
  SendTo(tab.handle(), TCM_ADJUSTRECT, FALSE, buffer.at());
  buffer.Read(&area, sizeof(area));
  return area;
}

std::vector<std::wstring> ComboRows(const Window& combo) {
  std::vector<std::wstring> rows;
  const LRESULT count = SendTo(combo.handle(), CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT length = SendTo(combo.handle(), CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
    std::wstring row(static_cast<std::size_t>(length) + 1, L'\0');
    SendTo(combo.handle(), CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(row.data()));
    row.resize(static_cast<std::size_t>(length));
    rows.push_back(row);
  }
  return rows;
}

int ComboSelection(const Window& combo) { return static_cast<int>(SendTo(combo.handle(), CB_GETCURSEL, 0, 0)); }
int ListSelection(const Window& list) { return static_cast<int>(SendTo(list.handle(), LB_GETCURSEL, 0, 0)); }
Window ComboEdit(const Window& combo) { return Window(GetWindow(combo.handle(), GW_CHILD)); }

Corvane::Corvane(const std::filesystem::path& exe, const Workspace& workspace)
    : tool_(Tool::Start(exe, workspace)), window_(tool_.WaitForMainWindow(L"2007/2", L"Corvane")), frame_(FindFrame()) {}

Window Corvane::FindFrame() const {
  for (const Window& child : window_.Children()) {
    if (child.ClassName() == L"#32770") return child;
  }
  throw DriverError("Corvane's window has no frame dialog");
}

Window Corvane::PageWith(int id) const {
  for (const Window& child : frame_.Children()) {
    if (child.ClassName() != L"#32770") continue;
    for (const Window& control : child.Children()) {
      if (control.Id() == id) return child;
    }
  }
  throw DriverError("no page of the frame has control " + std::to_string(id));
}

Window Corvane::UnitListPage() const { return PageWith(IDC_EDT_UNIT_01); }
Window Corvane::JobListPage() const { return PageWith(IDC_EDT_JOB_01); }

std::vector<std::wstring> Corvane::Lines(const Window& page, int first_id) const {
  std::vector<std::wstring> lines;
  for (int k = 0; k < kSlots; ++k) lines.push_back(page.Child(first_id + k).Text());
  return lines;
}

std::vector<std::wstring> Corvane::UnitLines() const { return Lines(UnitListPage(), IDC_EDT_UNIT_01); }
std::vector<std::wstring> Corvane::JobLines() const { return Lines(JobListPage(), IDC_EDT_JOB_01); }

void Corvane::OpenImage(const std::filesystem::path& image) {
  window_.ChooseMenuItem(IDM_FILE_OPEN);
  tool_.WaitForFileDialog().ChooseFile(image);
  window_.Settle();
}

MessageDialog Corvane::OpenImageExpectingMessage(const std::optional<std::filesystem::path>& image) {
  window_.ChooseMenuItem(IDM_FILE_OPEN);
  if (image) tool_.WaitForFileDialog().ChooseFile(*image);
  return tool_.WaitForMessageBox();
}

void Corvane::ToggleFileCheck() {
  window_.ChooseMenuItem(IDM_SETTINGS_FILE_CHECK);
  window_.Settle();
}

void Corvane::ChooseRow(int id, int row) {
  const Window list = Control(id);
  SendTo(list.handle(), CB_SETCURSEL, static_cast<WPARAM>(row), 0);
  SendTo(frame_.handle(), WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list.handle()));
}

void Corvane::ChooseEvent(int row) { ChooseRow(IDC_CMB_EVENT, row); }
void Corvane::ChooseMap(int row) { ChooseRow(IDC_CMB_MAP, row); }

void Corvane::ChooseSlot(int row) {
  const Window list = Control(IDC_LST_SLOT);
  SendTo(list.handle(), LB_SETCURSEL, static_cast<WPARAM>(row), 0);
  SendTo(frame_.handle(), WM_COMMAND, MAKEWPARAM(IDC_LST_SLOT, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list.handle()));
}

void Corvane::Press(int id) {
  Control(id).Click();
  window_.Settle();
}

MessageDialog Corvane::PressWriteBack() {
  Control(IDC_BTN_WRITE_BACK).Click();
  return tool_.WaitForMessageBox();
}

COLORREF PaletteColour(std::uint8_t index) { return RGB(index, 255 - index, (index * 53) & 0xFF); }

Bytes PlainBitmap(int side, std::uint8_t index) {
  constexpr std::size_t kPixelOffset = 1078;
  const std::size_t pixels = static_cast<std::size_t>(side) * static_cast<std::size_t>(side);
  Bytes bytes(kPixelOffset + pixels, 0);
  bytes[0] = 'B';
  bytes[1] = 'M';
  toolkit::write_le32(bytes, 2, static_cast<std::uint32_t>(bytes.size()));
  toolkit::write_le32(bytes, 10, kPixelOffset);
  toolkit::write_le32(bytes, 14, 40);
  toolkit::write_le32(bytes, 18, static_cast<std::uint32_t>(side));
  toolkit::write_le32(bytes, 22, static_cast<std::uint32_t>(side));
  toolkit::write_le16(bytes, 26, 1);
  toolkit::write_le16(bytes, 28, 8);
  toolkit::write_le32(bytes, 34, static_cast<std::uint32_t>(pixels));
  toolkit::write_le32(bytes, 46, 256);
  for (int i = 0; i < 256; ++i) {
    const COLORREF colour = PaletteColour(static_cast<std::uint8_t>(i));
    const std::size_t entry = 54 + 4 * static_cast<std::size_t>(i);
    bytes[entry] = GetBValue(colour);
    bytes[entry + 1] = GetGValue(colour);
    bytes[entry + 2] = GetRValue(colour);
  }
  std::fill(bytes.begin() + kPixelOffset, bytes.end(), index);
  return bytes;
}

void WritePreviewFiles(const Workspace& workspace) {
  std::filesystem::create_directories(workspace / "mapdata");
  std::filesystem::create_directories(workspace / "unitbmp");
  workspace.WriteBytes("mapdata/0.bmp", PlainBitmap(kPreviewSide, kMapIndex[0]));
  workspace.WriteBytes("mapdata/1.bmp", PlainBitmap(kPreviewSide, kMapIndex[1]));
  for (int marker = 1; marker <= 16; ++marker) {
    workspace.WriteBytes("unitbmp/enemy-" + std::to_string(marker) + ".bmp", PlainBitmap(16, EnemyIndex(marker)));
  }
  workspace.WriteBytes("unitbmp/friend.bmp", PlainBitmap(16, kFriendIndex));
}

COLORREF PreviewPixel(const Window& frame, int x, int y) {
  POINT point{kPreviewX + x, kPreviewY + y};
  ClientToScreen(frame.handle(), &point);
  HDC screen = GetDC(nullptr);
  const COLORREF colour = GetPixel(screen, point.x, point.y);
  ReleaseDC(nullptr, screen);
  return colour;
}

COLORREF SquareColour(const Window& frame, int x, int y) {
  return PreviewPixel(frame, 16 * x + 8, kPreviewSide - 1 - (16 * y + 8));
}

std::string SquaresNotShown(const Window& frame, std::initializer_list<SquareExpectation> squares) {
  return WaitForNoDifference([&] {
    std::string text;
    for (const SquareExpectation& square : squares) {
      const COLORREF shown = SquareColour(frame, square.x, square.y);
      if (shown == PaletteColour(square.index)) continue;
      text += "square " + std::to_string(square.x) + ", " + std::to_string(square.y) + " shows red " +
              std::to_string(GetRValue(shown)) + " instead of palette index " + std::to_string(square.index) + "; ";
    }
    return text.empty() ? std::string("none") : text;
  });
}

void MovePreviewIntoCorner(const Corvane& corvane, ScreenCorner corner) {
  POINT client{kPreviewX, kPreviewY};
  ClientToScreen(corvane.frame().handle(), &client);
  const RECT outer = corvane.window().Placement();
  const int x = corner == ScreenCorner::BottomRight ? GetSystemMetrics(SM_CXSCREEN) - kPreviewSide - (client.x - outer.left)
                                                    : -(client.x - outer.left);
  const int y = GetSystemMetrics(SM_CYSCREEN) - kPreviewSide - (client.y - outer.top);
  SetWindowPos(corvane.window().handle(), HWND_TOPMOST, x, y, 0, 0, SWP_NOSIZE);
  corvane.window().Settle();
}

}  // namespace e2e::corvane
