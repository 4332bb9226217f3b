// What every subcommand of the kessa command line is given and returns, and the
// conventions they share: option parsing, messages, quiet runs.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toolkit/result.h"

namespace toolkit::cli {

// The arguments after the subcommand's name.
using Arguments = std::vector<std::string>;

struct Streams {
  std::ostream& out;  // results
  std::ostream& err;  // errors and warnings, in English
  bool quiet = false;     // -q: no progress and no success lines
  bool progress = false;  // err is a terminal: progress lines are wanted (never under -q)
};

// Exit codes: 0 done, 1 failed (nothing changed unless the message says so), 2 bad usage.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

using CommandEntry = int (*)(const Arguments& args, Streams io);

struct Command {
  std::string_view name;
  std::string_view summary;
  CommandEntry run;
};

// The name that stands for standard input or standard output where one file is read or written.
inline constexpr std::string_view kStandardStream = "-";

// The suite's version, from the build's project version.
std::string_view ToolsVersion();

// True when args asks for help ("-h" or "--help" anywhere before "--").
bool WantsHelp(const Arguments& args);

// Parses a decimal unsigned number that must fit max; nothing on any other text.
bool ParseUnsigned(std::string_view text, unsigned long long max, unsigned long long& value);

// The path an argument names; arguments are UTF-8 on every platform.
std::filesystem::path ArgumentPath(std::string_view utf8);

// UTF-8 form of a UTF-16 argument (Windows hands arguments over as UTF-16).
std::string Utf8FromWide(std::wstring_view wide);

// A value for a message: control bytes escaped (\r, \n, \t, \0, \x1B ...) and text past
// max_chars cut with "...", so a message stays one short line whatever it quotes.
std::string DisplayText(std::string_view value, std::size_t max_chars = 80);

// DisplayText in single quotes.
std::string Quoted(std::string_view value, std::size_t max_chars = 80);

// One option a command takes: its name ("-o", "--at") and, for an option with a value,
// the value's name for messages ("FILE", "LBA"); empty for a flag.
struct KnownOption {
  std::string_view name;
  std::string_view value_name;
};

// Arguments split into positional ones and the options given, in the order given.
struct ParsedArguments {
  std::vector<std::string> positional;
  std::vector<std::pair<std::string, std::string>> options;  // name, value ("" for a flag)

  bool Has(std::string_view name) const;
  // The value given last for name.
  std::optional<std::string> Value(std::string_view name) const;
  // Every value given for name, in order.
  std::vector<std::string> Values(std::string_view name) const;
};

// Splits args by the options a command knows. An argument is an option when it starts with '-' and is neither
// "-" (standard input or output) nor a negative number ("-1" is a value, so the command
// can say what is wrong with it); "--" ends the options. A value follows its option
// ("--at 100") or is joined to it ("--at=100"). Fails (ErrorCode::Refused) with
// "unknown option '-x'" or "--at needs a value (LBA)".
Result<ParsedArguments> ParseArguments(std::span<const std::string> args, std::span<const KnownOption> known_options);

}  // namespace toolkit::cli
