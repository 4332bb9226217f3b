// Windows of the tool under test, worked through messages to their own thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "tests/e2e/driver.h"
#include "toolkit/win32/text.h"

namespace e2e {
namespace {

// Pause between two looks at a condition.
constexpr Milliseconds kPollInterval{10};

std::string Describe(HWND handle) {
  return "window " + std::to_string(reinterpret_cast<std::uintptr_t>(handle));
}

}  // namespace

bool WaitUntil(const std::function<bool()>& condition, Milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

void WaitFor(std::string_view what, const std::function<bool()>& condition, Milliseconds timeout) {
  if (!WaitUntil(condition, timeout)) {
    throw DriverError("timed out after " + std::to_string(timeout.count()) + " ms waiting for " + std::string(what));
  }
}

std::string WaitForNoDifference(const std::function<std::string()>& difference, Milliseconds timeout) {
  std::string last;
  WaitUntil([&] { return (last = difference()) == "none"; }, timeout);
  return last;
}

bool Window::exists() const { return handle_ != nullptr && IsWindow(handle_); }

LRESULT Window::Send(UINT message, WPARAM wparam, LPARAM lparam) const {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(handle_, message, wparam, lparam, SMTO_NORMAL,
                           static_cast<UINT>(kStepTimeout.count()), &result)) {
    throw DriverError(Describe(handle_) + " did not answer message " + std::to_string(message));
  }
  return static_cast<LRESULT>(result);
}

void Window::Notify(UINT message, WPARAM wparam, LPARAM lparam) const {
  if (!SendNotifyMessageW(handle_, message, wparam, lparam)) {
    throw DriverError("could not send message " + std::to_string(message) + " to " + Describe(handle_));
  }
}

std::wstring Window::Text() const {
  const auto length = static_cast<std::size_t>(Send(WM_GETTEXTLENGTH, 0, 0));
  std::wstring text(length + 1, L'\0');
  const auto copied = static_cast<std::size_t>(
      Send(WM_GETTEXT, static_cast<WPARAM>(text.size()), reinterpret_cast<LPARAM>(text.data())));
  text.resize(std::min(copied, length));
  return text;
}

void Window::SetText(std::wstring_view text) const {
  const std::wstring terminated(text);
  Send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(terminated.c_str()));
}

void Window::Type(std::wstring_view text) const {
  for (const wchar_t c : text) Send(WM_CHAR, static_cast<WPARAM>(c), 1);
}

std::wstring Window::ClassName() const {
  wchar_t name[256] = {};
  const int length = GetClassNameW(handle_, name, 256);
  return std::wstring(name, length > 0 ? static_cast<std::size_t>(length) : 0);
}

int Window::Id() const { return GetDlgCtrlID(handle_); }
LONG Window::Style() const { return GetWindowLongW(handle_, GWL_STYLE); }
bool Window::IsEnabled() const { return IsWindowEnabled(handle_) != FALSE; }
bool Window::IsVisible() const { return IsWindowVisible(handle_) != FALSE; }

RECT Window::Placement() const {
  RECT rect{};
  if (!GetWindowRect(handle_, &rect)) throw DriverError(Describe(handle_) + " has gone");
  HWND parent = GetAncestor(handle_, GA_PARENT);
  if (parent != nullptr && parent != GetDesktopWindow()) {
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&rect), 2);
  }
  return rect;
}

RECT Window::ClientRect() const {
  RECT rect{};
  if (!GetClientRect(handle_, &rect)) throw DriverError(Describe(handle_) + " has gone");
  return rect;
}

std::vector<Window> Window::Children() const {
  std::vector<Window> children;
  for (HWND child = GetWindow(handle_, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    children.emplace_back(child);
  }
  return children;
}

Window Window::Child(int id) const {
  std::string seen;
  for (const Window& child : Children()) {
    if (child.Id() == id) return child;
    seen.append(" ").append(std::to_string(child.Id())).append(":").append(toolkit::win32::Narrow(child.ClassName()));
  }
  throw DriverError(Describe(handle_) + " has no control " + std::to_string(id) + " (it has" + seen + ")");
}

Window Window::ChildAt(int x, int y) const {
  for (const Window& child : Children()) {
    const RECT rect = child.Placement();
    if (rect.left == x && rect.top == y) return child;
  }
  throw DriverError(Describe(handle_) + " has no control at " + std::to_string(x) + ", " + std::to_string(y));
}

void Window::Click() const {
  if (!IsEnabled()) {
    throw DriverError("button \"" + toolkit::win32::Narrow(Text()) + "\" is disabled and cannot be pressed");
  }
  Notify(BM_CLICK, 0, 0);
}

void Window::ChooseMenuItem(WORD command) const { Notify(WM_COMMAND, MAKEWPARAM(command, 0), 0); }

std::vector<std::wstring> Window::ListItems() const {
  const LRESULT count = Send(LB_GETCOUNT, 0, 0);
  if (count == LB_ERR) throw DriverError(Describe(handle_) + " is not a list box");
  std::vector<std::wstring> items;
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT length = Send(LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    if (length == LB_ERR) throw DriverError("list box item " + std::to_string(i) + " cannot be read");
    std::wstring item(static_cast<std::size_t>(length) + 1, L'\0');
    Send(LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item.data()));
    item.resize(static_cast<std::size_t>(length));
    items.push_back(item);
  }
  return items;
}

void Window::Settle() const { Send(WM_NULL, 0, 0); }

void ExpectControls(const std::vector<Window>& controls, std::size_t first, const std::vector<ExpectedControl>& expected) {
  ASSERT_GE(controls.size(), first + expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    const Window& control = controls[first + i];
    const ExpectedControl& want = expected[i];
    EXPECT_EQ(_wcsicmp(control.ClassName().c_str(), want.window_class), 0) << toolkit::win32::Narrow(control.ClassName());
    EXPECT_EQ(control.Id(), want.id);
    const RECT placement = control.Placement();
    EXPECT_EQ(placement.left, want.placement.left);
    EXPECT_EQ(placement.top, want.placement.top);
    EXPECT_EQ(placement.right, want.placement.right);
    if (_wcsicmp(want.window_class, L"ListBox") == 0) {
      EXPECT_LE(placement.bottom, want.placement.bottom);
      EXPECT_GT(placement.bottom, want.placement.bottom - 20);
    } else {
      EXPECT_EQ(placement.bottom, want.placement.bottom);
    }
    EXPECT_EQ(control.Text(), want.text);
    EXPECT_EQ(control.Style() & want.style, want.style);
    if (want.enabled) {
      EXPECT_EQ(control.IsEnabled(), *want.enabled);
    }
  }
}

void ExpectFileEndMenuAndPlainManifest(const std::filesystem::path& exe, UINT end_id) {
  const std::vector<MenuItem> menu = MenuResource(exe);
  ASSERT_EQ(menu.size(), 1u);
  EXPECT_EQ(menu[0].popup, L"file");
  EXPECT_EQ(menu[0].id, end_id);
  EXPECT_EQ(menu[0].text, L"end");
  EXPECT_EQ(ManifestResource(exe), kPlainManifest);
}

void ExpectStartingFrame(const Window& window, int width, int height) {
  const RECT outer = window.Placement();
  EXPECT_EQ(outer.right - outer.left, width);
  EXPECT_EQ(outer.bottom - outer.top, height);
  EXPECT_EQ(outer.left, (GetSystemMetrics(SM_CXSCREEN) - width) / 2);
  EXPECT_EQ(outer.top, (GetSystemMetrics(SM_CYSCREEN) - height) / 2);
  EXPECT_EQ(window.Style() & 0x10CF0000, 0x10CA0000) << "visible, caption, system menu, minimise box only";
}

}  // namespace e2e
