#include "kessa/kessa_cli.h"

#include <algorithm>

#include "toolkit/cli_output.h"

namespace kessa {
namespace {

using toolkit::cli::Arguments;
using toolkit::cli::Command;
using toolkit::cli::Streams;

using Commands = std::span<const Command>;

void PrintUsage(Commands commands, std::ostream& out) {
  out << "usage: kessa [-q] COMMAND [ARGS]   (kessa help COMMAND, or kessa COMMAND --help)\n"
         "       kessa --version\n\ncommands:\n";
  for (const Command& command : commands) {
    out << "  " << command.name << std::string(12 - command.name.size(), ' ') << command.summary << '\n';
  }
  out << "\nEvery command takes -q (no progress or success lines), reads standard input for a\n"
         "file named \"-\" and writes standard output for \"-o -\"; a report command takes --json.\n"
         "Exit codes: 0 done, 1 failed (nothing changed unless the message says so), 2 bad usage.\n";
}

const Command* FindCommand(Commands commands, std::string_view name) {
  const auto found = std::find_if(commands.begin(), commands.end(), [&](const Command& c) { return c.name == name; });
  return found == commands.end() ? nullptr : &*found;
}

// Takes -q and --quiet out of the arguments (they mean the same to every command).
Arguments TakeQuiet(const Arguments& all, bool& quiet) {
  Arguments rest;
  bool options_ended = false;
  for (const std::string& arg : all) {
    if (!options_ended && (arg == "-q" || arg == "--quiet")) {
      quiet = true;
      continue;
    }
    if (arg == "--") options_ended = true;
    rest.push_back(arg);
  }
  return rest;
}

bool AsksVersion(const Arguments& args) {
  const auto end = std::find(args.begin(), args.end(), "--");
  return std::find(args.begin(), end, "--version") != end;
}

int Dispatch(Commands commands, const Arguments& all, Streams io) {
  if (all.empty()) {
    PrintUsage(commands, io.err);
    return toolkit::cli::kExitUsage;
  }
  const std::string_view name = all[0];
  if (name == "--version" || (FindCommand(commands, name) != nullptr && AsksVersion(all))) {
    io.out << "kessa " << toolkit::cli::ToolsVersion() << '\n';
    return toolkit::cli::kExitOk;
  }
  if (name == "-h" || name == "--help" || (name == "help" && all.size() == 1)) {
    PrintUsage(commands, io.out);
    return toolkit::cli::kExitOk;
  }
  Arguments args(all.begin() + 1, all.end());
  const std::string_view command_name = name == "help" ? std::string_view(all[1]) : name;
  const Command* command = FindCommand(commands, command_name);
  if (command == nullptr) {
    io.err << "kessa: unknown command " << toolkit::cli::Quoted(command_name) << '\n';
    PrintUsage(commands, io.err);
    return toolkit::cli::kExitUsage;
  }
  if (name == "help") {
    // "kessa help COMMAND [ACTION]" is "kessa COMMAND [ACTION] --help".
    args.erase(args.begin());
    args.push_back("--help");
  }
  return command->run(args, io);
}

}  // namespace

int RunKessa(Commands commands, const Arguments& all, Streams io) {
  bool quiet = io.quiet;
  const Arguments args = TakeQuiet(all, quiet);
  const Streams streams{io.out, io.err, quiet, io.progress && !quiet};
  const int code = Dispatch(commands, args, streams);
  if (!toolkit::cli::FinishOutput(streams)) return toolkit::cli::kExitFailed;
  return code;
}

}  // namespace kessa
