// The start-up check shared by the tools that read a list file: an unreadable list is
// refused with its message and the tool ends without showing its window.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tests/e2e/driver.h"

namespace e2e {

// A list file the tools refuse, and the message each refusal shows.
struct UnreadableList {
  const char* name;             // names the test case
  std::optional<Bytes> content;  // nothing: the file is missing
  const wchar_t* message;
};

// Missing, and saved big-endian.
extern const UnreadableList kUnreadableLists[2];

// Test-name generator for ::testing::ValuesIn(kUnreadableLists).
std::string UnreadableListName(const ::testing::TestParamInfo<UnreadableList>& info);

// Starts exe in a workspace whose list_name is as given and checks, with GoogleTest
// expectations, the message box ("エラー", OK only), that no other window is shown, and
// that the program ends (exit code -1: its main window was never made).
void ExpectListRefusedAtStart(const std::filesystem::path& exe, std::string_view list_name,
                              const UnreadableList& list);

}  // namespace e2e
