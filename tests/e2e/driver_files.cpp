// The test's working directory, its files and the program's resources.
#include <string>

#include "tests/e2e/driver.h"
#include "toolkit/file.h"

namespace e2e {
namespace {

std::filesystem::path Utf8Path(std::string_view name) {
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

// A module opened for its resources only, closed again at the end of the scope.
class ResourceModule {
 public:
  explicit ResourceModule(const std::filesystem::path& exe)
      : module_(LoadLibraryExW(ProgramPath(exe).c_str(), nullptr,
                               LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {
    if (module_ == nullptr) throw DriverError("cannot read the resources of " + exe.string());
  }
  ~ResourceModule() { FreeLibrary(module_); }
  ResourceModule(const ResourceModule&) = delete;
  ResourceModule& operator=(const ResourceModule&) = delete;
  HMODULE get() const { return module_; }

 private:
  HMODULE module_;
};

std::wstring MenuText(HMENU menu, UINT position) {
  wchar_t text[256] = {};
  const int length = GetMenuStringW(menu, position, text, 256, MF_BYPOSITION);
  return std::wstring(text, length > 0 ? static_cast<std::size_t>(length) : 0);
}

}  // namespace

std::filesystem::path Workspace::operator/(std::string_view name) const { return path() / Utf8Path(name); }

void Workspace::WriteBytes(std::string_view name, const Bytes& bytes) const {
  if (const toolkit::Status written = toolkit::WriteWholeFile(*this / name, bytes); !written) {
    throw DriverError("cannot write " + std::string(name) + ": " + written.error().detail);
  }
}

void Workspace::WriteListFile(std::string_view name, std::initializer_list<std::wstring_view> lines) const {
  Bytes bytes{0xFF, 0xFE};
  bool first = true;
  for (const std::wstring_view line : lines) {
    std::wstring text = first ? std::wstring(line) : L"\r\n" + std::wstring(line);
    first = false;
    for (const wchar_t unit : text) {
      bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
      bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
  }
  WriteBytes(name, bytes);
}

Bytes Workspace::ReadBytes(std::string_view name) const { return ReadSharedFile(*this / name); }

Bytes ReadSharedFile(const std::filesystem::path& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw DriverError("cannot open " + path.string() + " for reading");
  Bytes bytes;
  std::uint8_t chunk[65536];
  DWORD got = 0;
  BOOL read_ok = TRUE;
  while ((read_ok = ReadFile(file, chunk, sizeof(chunk), &got, nullptr)) && got > 0) {
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  CloseHandle(file);
  if (!read_ok) throw DriverError("cannot read " + path.string());
  return bytes;
}

std::vector<MenuItem> MenuResource(const std::filesystem::path& exe) {
  const ResourceModule module(exe);
  HMENU bar = LoadMenuW(module.get(), L"IDR_MENU1");
  if (bar == nullptr) throw DriverError("the program has no menu \"IDR_MENU1\"");
  std::vector<MenuItem> items;
  for (int p = 0; p < GetMenuItemCount(bar); ++p) {
    const std::wstring popup_text = MenuText(bar, static_cast<UINT>(p));
    HMENU popup = GetSubMenu(bar, p);
    for (int i = 0; popup != nullptr && i < GetMenuItemCount(popup); ++i) {
      const UINT state = GetMenuState(popup, static_cast<UINT>(i), MF_BYPOSITION);
      items.push_back({popup_text, GetMenuItemID(popup, i), MenuText(popup, static_cast<UINT>(i)),
                       (state & MF_CHECKED) != 0, (state & (MF_DISABLED | MF_GRAYED)) == 0});
    }
  }
  DestroyMenu(bar);
  return items;
}

std::string ManifestResource(const std::filesystem::path& exe) {
  const ResourceModule module(exe);
  HRSRC found = FindResourceW(module.get(), MAKEINTRESOURCEW(1), RT_MANIFEST);
  if (found == nullptr) throw DriverError("the program has no application manifest");
  HGLOBAL loaded = LoadResource(module.get(), found);
  const auto* bytes = static_cast<const char*>(LockResource(loaded));
  return std::string(bytes, SizeofResource(module.get(), found));
}

}  // namespace e2e
