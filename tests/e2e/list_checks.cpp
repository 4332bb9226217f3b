#include "tests/e2e/list_checks.h"

#include <gmock/gmock.h>

namespace e2e {

const UnreadableList kUnreadableLists[2] = {
    {"Missing", std::nullopt, L"リストの読み込みに失敗しました。"},
    {"BigEndian", Bytes{0xFE, 0xFF, 0x00, 0x41}, L"リストがUnicodeではありません。"},
};

std::string UnreadableListName(const ::testing::TestParamInfo<UnreadableList>& info) { return info.param.name; }

void ExpectListRefusedAtStart(const std::filesystem::path& exe, std::string_view list_name,
                              const UnreadableList& list) {
  Workspace workspace;
  if (list.content) workspace.WriteBytes(list_name, *list.content);
  Tool tool = Tool::Start(exe, workspace);

  const MessageDialog box = tool.WaitForMessageBox();
  EXPECT_EQ(box.Text(), list.message);
  EXPECT_EQ(box.Caption(), L"エラー");
  EXPECT_THAT(box.Buttons(), ::testing::ElementsAre(IDOK));
  EXPECT_EQ(tool.TopLevelWindows().size(), 1u) << "only the message box is on screen";
  box.Answer(IDOK);
  EXPECT_EQ(tool.WaitForExit(), -1) << "the main window could not be made";
}

}  // namespace e2e
