#include "toolkit/command_kit.h"

#include <gtest/gtest.h>

#include <sstream>

namespace toolkit::cli {
namespace {

constexpr const char* kUsage = "usage: kessa tool ACTION\n";

struct ToolRun {
  int code;
  std::string out;
  std::string err;
};

int Echo(const CommandContext& context, const Arguments& args) {
  context.Success() << context.name() << " got " << args.size() << " arguments\n";
  context.out() << "report\n";
  return kExitOk;
}

int Refuse(const CommandContext& context, const Arguments&) { return context.Fail("no room", MakeError(ErrorCode::Refused, "full")); }

constexpr Action kActions[] = {{"echo", Echo}, {"refuse", Refuse, "usage: kessa tool refuse\n"}};

ToolRun RunTool(const Arguments& args, bool quiet = false) {
  std::ostringstream out, err;
  const int code = RunActions(CommandContext("tool", kUsage, args, {out, err, quiet}), kActions, args);
  return {code, out.str(), err.str()};
}

TEST(CommandKitTest, ActionsRunByNameUnderTheirOwnName) {
  EXPECT_EQ(RunTool({"echo", "a", "b"}).out, "tool echo got 2 arguments\nreport\n");
  const ToolRun refused = RunTool({"refuse"});
  EXPECT_EQ(refused.code, kExitFailed);
  EXPECT_EQ(refused.err, "kessa tool refuse: no room: " + ErrorText(MakeError(ErrorCode::Refused, "full")) + "\n");
}

TEST(CommandKitTest, QuietDropsSuccessLinesOnly) {
  const ToolRun quiet = RunTool({"echo"}, /*quiet=*/true);
  EXPECT_EQ(quiet.code, kExitOk);
  EXPECT_EQ(quiet.out, "report\n");
}

TEST(CommandKitTest, ABadArgumentIsOneLineAndWhereToLook) {
  const struct {
    Arguments args;
    std::string err;
  } cases[] = {
      {{}, "kessa tool: missing action\nsee kessa help tool\n"},
      {{"frob\nx"}, "kessa tool: unknown action 'frob\\nx'\nsee kessa help tool\n"},
  };
  for (const auto& c : cases) {
    const ToolRun run = RunTool(c.args);
    EXPECT_EQ(run.code, kExitUsage);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
  }
  std::ostringstream out, err;
  const CommandContext context("tool", kUsage, {}, {out, err});
  const auto parsed = context.ForAction("echo").Parse(Arguments{"--bogus"}, {});
  EXPECT_FALSE(parsed);
  EXPECT_EQ(err.str(), "kessa tool echo: unknown option '--bogus'\nsee kessa help tool echo\n");
}

TEST(CommandKitTest, HelpShowsTheActionsOwnUsageWhereItHasOne) {
  EXPECT_EQ(RunTool({"--help"}).out, kUsage);
  EXPECT_EQ(RunTool({"echo", "--help"}).out, kUsage);
  EXPECT_EQ(RunTool({"refuse", "-h"}).out, "usage: kessa tool refuse\n");
}

TEST(CommandKitTest, TheCommandLineIsRecordedAsTyped) {
  std::ostringstream out, err;
  const CommandContext context("disc", kUsage, {"place", "kessa.img", "100", "f.bin"}, {out, err});
  EXPECT_EQ(context.command_line(), "kessa disc place kessa.img 100 f.bin");
  EXPECT_EQ(context.ForAction("place").command_line(), context.command_line());
}

}  // namespace
}  // namespace toolkit::cli
