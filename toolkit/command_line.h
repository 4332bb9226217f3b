// What every subcommand of the kessa command line is given and returns.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace toolkit::cli {

// The arguments after the subcommand's name.
using Arguments = std::vector<std::string>;

struct Streams {
  std::ostream& out;  // results
  std::ostream& err;  // errors and warnings, in English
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

// True when args asks for help ("-h" or "--help" anywhere).
bool WantsHelp(const Arguments& args);

// Parses a decimal unsigned number that must fit max; nothing on any other text.
bool ParseUnsigned(std::string_view text, unsigned long long max, unsigned long long& value);

// The path an argument names; arguments are UTF-8 on every platform.
std::filesystem::path ArgumentPath(std::string_view utf8);

// UTF-8 form of a UTF-16 argument (Windows hands arguments over as UTF-16).
std::string Utf8FromWide(std::wstring_view wide);

// Makes out take bytes as they are when it is the standard output (on Windows a
// text-mode stdout would turn every 0A byte into 0D 0A).
void MakeBinary(std::ostream& out);

}  // namespace toolkit::cli
