#include "toolkit/win32/system_library.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/win32/messages.h"

namespace toolkit::win32 {
namespace {

// What the file dialogs would report through the system's loader, for one library and function.
std::vector<std::string> ReportsFor(const std::string& library_name, const std::string& function, bool& found) {
  SystemLibraryLoader loader;
  DelayedLibrary library(library_name, loader);
  std::vector<std::string> reports;
  found = FunctionOrReport(library, function, kFileDialogUnavailable,
                           [&reports](const std::string& text) { reports.push_back(text); }) != nullptr;
  return reports;
}

TEST(SystemLibraryTest, TheDialogLibraryLoadsFromTheSystemFolder) {
  for (const char* function : {"GetOpenFileNameW", "GetSaveFileNameW"}) {
    bool found = false;
    EXPECT_TRUE(ReportsFor("comdlg32.dll", function, found).empty());
    EXPECT_TRUE(found) << function;
  }
}

TEST(SystemLibraryTest, FailuresNameTheLibrary) {
  bool found = true;
  EXPECT_EQ(ReportsFor("kessa-absent-dialogs.dll", "GetOpenFileNameW", found),
            std::vector<std::string>{"ファイルダイアログを表示できません。\nkessa-absent-dialogs.dll を読み込めませんでした。"});
  EXPECT_FALSE(found);
  EXPECT_EQ(ReportsFor("comdlg32.dll", "GetOpenFileNameX", found),
            std::vector<std::string>{"ファイルダイアログを表示できません。\ncomdlg32.dll に GetOpenFileNameX がありません。"});
  EXPECT_FALSE(found);
}

}  // namespace
}  // namespace toolkit::win32
