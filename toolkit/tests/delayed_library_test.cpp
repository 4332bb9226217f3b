#include "toolkit/delayed_library.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "toolkit/shared_texts.h"

namespace toolkit {
namespace {

void DialogFunctionStandIn() {}

// Opens the library on the attempts listed as loading, and knows the functions named.
class StandInLoader final : public LibraryLoader {
 public:
  StandInLoader(std::vector<bool> loads_on_attempt, std::set<std::string> functions)
      : loads_on_attempt_(std::move(loads_on_attempt)), functions_(std::move(functions)) {}

  void* Open(const std::string& library) override {
    opened_names.push_back(library);
    const bool loads = opened_names.size() <= loads_on_attempt_.size() && loads_on_attempt_[opened_names.size() - 1];
    return loads ? &library_ : nullptr;
  }
  LibraryFunction Find(void* library, const std::string& function) override {
    EXPECT_EQ(library, &library_);
    return functions_.contains(function) ? &DialogFunctionStandIn : nullptr;
  }

  std::vector<std::string> opened_names;

 private:
  std::vector<bool> loads_on_attempt_;
  std::set<std::string> functions_;
  int library_ = 0;
};

constexpr std::string_view kWhat = kFileDialogUnavailable;  // as the file dialogs report

struct Reports {
  std::vector<std::string> texts;
  FailureReport Receiver() {
    return [this](const std::string& text) { texts.push_back(text); };
  }
};

struct FailureCase {
  bool library_loads;
  const char* function;  // asked for; the library has only GetOpenFileNameW
  ErrorCode code;
  std::string_view report;
};

TEST(DelayedLibraryTest, AFailureIsReportedOnceNamingTheLibrary) {
  const FailureCase cases[] = {
      {false, "GetOpenFileNameW", ErrorCode::OpenFailed,
       "ファイルダイアログを表示できません。\ncomdlg32.dll を読み込めませんでした。"},
      {true, "GetSaveFileNameW", ErrorCode::BadFormat,
       "ファイルダイアログを表示できません。\ncomdlg32.dll に GetSaveFileNameW がありません。"},
  };
  for (const FailureCase& c : cases) {
    StandInLoader loader({c.library_loads}, {"GetOpenFileNameW"});
    DelayedLibrary library("comdlg32.dll", loader);
    Reports reports;
    EXPECT_EQ(FunctionOrReport(library, c.function, kWhat, reports.Receiver()), nullptr);
    EXPECT_EQ(reports.texts, std::vector<std::string>{std::string(c.report)});
    EXPECT_EQ(loader.opened_names, std::vector<std::string>{"comdlg32.dll"});

    const auto found = library.Function(c.function);
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().code, c.code);
    EXPECT_NE(ErrorText(found.error()).find("comdlg32.dll"), std::string::npos) << ErrorText(found.error());
  }
}

TEST(DelayedLibraryTest, ALoadedLibraryIsOpenedOnceAndReportsNothing) {
  StandInLoader loader({true}, {"GetOpenFileNameW", "GetSaveFileNameW"});
  DelayedLibrary library("comdlg32.dll", loader);
  EXPECT_TRUE(loader.opened_names.empty()) << "nothing is loaded before the first use";
  Reports reports;
  EXPECT_EQ(FunctionOrReport(library, "GetOpenFileNameW", kWhat, reports.Receiver()), &DialogFunctionStandIn);
  EXPECT_EQ(FunctionOrReport(library, "GetSaveFileNameW", kWhat, reports.Receiver()), &DialogFunctionStandIn);
  EXPECT_TRUE(reports.texts.empty());
  EXPECT_EQ(loader.opened_names.size(), 1u);
}

TEST(DelayedLibraryTest, AFailedOpenIsTriedAgainOnTheNextUse) {
  StandInLoader loader({false, true}, {"GetOpenFileNameW"});
  DelayedLibrary library("comdlg32.dll", loader);
  Reports reports;
  EXPECT_EQ(FunctionOrReport(library, "GetOpenFileNameW", kWhat, reports.Receiver()), nullptr);
  EXPECT_EQ(FunctionOrReport(library, "GetOpenFileNameW", kWhat, reports.Receiver()), &DialogFunctionStandIn);
  EXPECT_EQ(reports.texts.size(), 1u);
  EXPECT_EQ(loader.opened_names.size(), 2u);
}

}  // namespace
}  // namespace toolkit
