// The command list of kessa --help over a table of commands of any name length.
#include "kessa/kessa_cli.h"

#include <gtest/gtest.h>

#include <array>
#include <sstream>

namespace kessa {
namespace {

int Nothing(const toolkit::cli::Arguments&, toolkit::cli::Streams) { return toolkit::cli::kExitOk; }

TEST(KessaHelpTest, SummariesStartTwoColumnsAfterTheLongestNameWhateverItsLength) {
  constexpr std::array commands{
      toolkit::cli::Command{"x", "one letter", Nothing},
      toolkit::cli::Command{"a-long-command-name", "nineteen letters", Nothing},
  };
  std::ostringstream out, err;
  ASSERT_EQ(RunKessa(commands, {"--help"}, {out, err}), toolkit::cli::kExitOk);
  EXPECT_NE(out.str().find("\n  x                    one letter\n"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("\n  a-long-command-name  nineteen letters\n"), std::string::npos) << out.str();
}

}  // namespace
}  // namespace kessa
