// What every kessa command is written on: a context that names the command in its
// messages and records its command line, and a table of actions run by their name.
#pragma once

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "toolkit/command_line.h"
#include "toolkit/file.h"
#include "toolkit/result.h"

namespace toolkit::cli {

// One run of a command: "disc", or "disc place" once an action is chosen.
class CommandContext {
 public:
  // args: what followed the command's name on the command line; opener: how a writing
  // command opens the image and the files beside it (tests inject faults through it).
  CommandContext(std::string_view command, std::string_view usage, const Arguments& args, Streams io,
                 FileOpener opener = {});

  // The same run narrowed to one action: named "COMMAND ACTION", with usage as its usage
  // text when given.
  CommandContext ForAction(std::string_view action, std::string_view usage = {}) const;

  // "disc place": what the messages start with after "kessa ".
  const std::string& name() const { return name_; }
  std::string_view usage() const { return usage_; }
  Streams io() const { return io_; }
  std::ostream& out() const { return io_.out; }
  std::ostream& err() const { return io_.err; }
  bool quiet() const { return io_.quiet; }
  const FileOpener& opener() const { return opener_; }

  // Where success lines go: standard output, or nowhere under -q.
  std::ostream& Success() const;
  // Where lines about what was done go when standard output carries data: standard
  // error, or nowhere under -q.
  std::ostream& SuccessOnError() const;

  // "kessa NAME: message" on standard error; returns kExitFailed.
  int Fail(std::string_view message) const;
  // "kessa NAME: what: REASON" with the error's text; returns kExitFailed.
  int Fail(std::string_view what, const Error& error) const;
  // "kessa NAME: warning: message" on standard error.
  void Warn(std::string_view message) const;

  // A bad argument: "kessa NAME: problem" and "see kessa help NAME" on standard error;
  // returns kExitUsage.
  int Usage(std::string_view problem) const;
  // The usage text on standard output; returns kExitOk.
  int Help() const;

  // The arguments after the action's name split by the options it knows; on a problem it
  // has been reported as Usage, and nothing is returned.
  std::optional<ParsedArguments> Parse(std::span<const std::string> args,
                                       std::span<const KnownOption> known_options) const;

  // "kessa COMMAND ARGS...", as the undo journal records the edit.
  const std::string& command_line() const { return command_line_; }

 private:
  std::string name_;
  std::string_view usage_;
  std::string command_line_;
  Streams io_;
  FileOpener opener_;
};

// One action of a command: its name and what runs it, given the context named after it
// and the arguments after its name. usage, when not empty, is the action's own help text.
struct Action {
  std::string_view name;
  int (*run)(const CommandContext& context, const Arguments& args);
  std::string_view usage = {};
};

// Runs the action args[0] names. With -h or --help the usage goes to standard output
// (the action's own usage if it has one); a missing or unknown action is a bad argument.
int RunActions(const CommandContext& command, std::span<const Action> actions, const Arguments& args);

}  // namespace toolkit::cli
