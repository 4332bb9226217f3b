// Pictures of Corvane at work for build/screens: the demo image loaded, one event's units
// on a map, the two overview pages and the four edit pages. Run it inside Wine's virtual
// desktop, in the demo workspace:
//   corvane_screens CORVANE_EXE OUT_DIR
// It saves OUT_DIR/corvane-<step>.bmp, one 24-bit picture of the whole window per step,
// and, once every step has succeeded, an empty file OUT_DIR/complete.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "corvane/corvane_resource.h"
#include "tests/e2e/corvane_driver.h"
#include "toolkit/byte_order.h"
#include "toolkit/file.h"

namespace {

using e2e::Bytes;

constexpr int kShownEvent = 1;  // a few friends and enemies on distinct squares
constexpr int kShownMap = 1;

// The window's pixels as the screen shows them, in a 24-bit bottom-up bitmap file.
Bytes WindowPicture(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
  constexpr std::size_t kHeaderBytes = 14 + 40;
  Bytes file(kHeaderBytes + stride * static_cast<std::size_t>(height), 0);
  file[0] = 'B';
  file[1] = 'M';
  toolkit::write_le32(file, 2, static_cast<std::uint32_t>(file.size()));
  toolkit::write_le32(file, 10, kHeaderBytes);
  toolkit::write_le32(file, 14, 40);
  toolkit::write_le32(file, 18, static_cast<std::uint32_t>(width));
  toolkit::write_le32(file, 22, static_cast<std::uint32_t>(height));
  toolkit::write_le16(file, 26, 1);
  toolkit::write_le16(file, 28, 24);

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  void* bits = nullptr;
  HBITMAP picture = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, picture);
  BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
  GdiFlush();
  if (bits != nullptr) std::copy_n(static_cast<const std::uint8_t*>(bits), file.size() - kHeaderBytes, file.begin() + kHeaderBytes);
  SelectObject(memory, old);
  DeleteObject(picture);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return file;
}

// Saves the picture once the window has stopped changing.
void SavePicture(const e2e::Window& window, const std::filesystem::path& out_dir, const std::string& step) {
  Bytes last;
  Bytes now = WindowPicture(window.handle());
  for (int tries = 0; tries < 50 && now != last; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    last = std::move(now);
    now = WindowPicture(window.handle());
  }
  const std::filesystem::path file = out_dir / ("corvane-" + step + ".bmp");
  if (const toolkit::Status written = toolkit::WriteWholeFile(file, now); !written) {
    throw e2e::DriverError("cannot save " + file.string() + ": " + written.error().detail);
  }
}

void CopyDirectory(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
}

void TakePictures(const std::filesystem::path& exe, const std::filesystem::path& out_dir) {
  // The tool reads its bitmaps from its own directory; the image is only read.
  e2e::Workspace workspace;
  CopyDirectory("mapdata", workspace / "mapdata");
  CopyDirectory("unitbmp", workspace / "unitbmp");

  e2e::corvane::Corvane corvane(exe, workspace);
  corvane.OpenImage(std::filesystem::absolute("kessa.img"));
  corvane.ChooseEvent(kShownEvent);
  corvane.ChooseMap(kShownMap);
  SavePicture(corvane.window(), out_dir, "preview");

  const e2e::Window list_tab = corvane.Control(IDC_TAB_LIST_PAGES);
  const e2e::Window edit_tab = corvane.Control(IDC_TAB_EDIT_PAGES);
  e2e::corvane::ClickTab(edit_tab, 1);
  SavePicture(corvane.window(), out_dir, "job-page");
  e2e::corvane::ClickTab(list_tab, 1);
  SavePicture(corvane.window(), out_dir, "job-list");
  e2e::corvane::ClickTab(edit_tab, 2);
  SavePicture(corvane.window(), out_dir, "placement");
  e2e::corvane::ClickTab(edit_tab, 3);
  SavePicture(corvane.window(), out_dir, "raw-bytes");

  corvane.window().ChooseMenuItem(IDM_FILE_EXIT);
  if (corvane.tool().WaitForExit() != 0) throw e2e::DriverError("Corvane did not end cleanly");
  if (const toolkit::Status written = toolkit::WriteWholeFile(out_dir / "complete", {}); !written) {
    throw e2e::DriverError("cannot mark the pictures complete: " + written.error().detail);
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fputs("usage: corvane_screens CORVANE_EXE OUT_DIR\n", stderr);
    return 2;
  }
  try {
    TakePictures(argv[1], e2e::ProgramPath(argv[2]));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "corvane_screens: %s\n", error.what());
    return 1;
  }
  return 0;
}
