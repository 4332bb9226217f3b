/*
 * Gives a command its messages, exit codes and dispatch to actions. RunActions picks an action by
 * the first argument and runs it with a context narrowed by ForAction, so that its messages carry
 * both names. The reporting methods return the exit code, which lets a command end with "return
 * context.Fail(...)".
 */
#include "toolkit/command_kit.h"

#include <algorithm>

namespace toolkit::cli {
namespace {

std::ostream& Discard() {
  // A stream without a buffer is in a bad state from the start, so whatever is inserted is
  // dropped.
  static std::ostream discard(nullptr);
  return discard;
}

}  // namespace

CommandContext::CommandContext(std::string_view command, std::string_view usage, const Arguments& args, Streams io,
                               FileOpener opener)
    : name_(command), usage_(usage), command_line_("kessa " + std::string(command)), io_(io),
      opener_(std::move(opener)) {
  // Arguments are joined by single spaces without quoting: "place" and "a b" after "disc" give
  // "kessa disc place a b".
  for (const std::string& arg : args) command_line_ += " " + arg;
}

CommandContext CommandContext::ForAction(std::string_view action, std::string_view usage) const {
  // The copy keeps command_line_ as it is, since the action's name is already among the arguments
  // recorded there.
  CommandContext narrowed = *this;
  narrowed.name_ += " " + std::string(action);
  // usage_ is a view, so the text passed in must outlive the context.
  if (!usage.empty()) narrowed.usage_ = usage;
  return narrowed;
}

std::ostream& CommandContext::Success() const { return io_.quiet ? Discard() : io_.out; }

std::ostream& CommandContext::SuccessOnError() const { return io_.quiet ? Discard() : io_.err; }

int CommandContext::Fail(std::string_view message) const {
  io_.err << "kessa " << name_ << ": " << message << '\n';
  return kExitFailed;
}

int CommandContext::Fail(std::string_view what, const Error& error) const {
  return Fail(std::string(what) + ": " + ErrorText(error));
}

void CommandContext::Warn(std::string_view message) const {
  io_.err << "kessa " << name_ << ": warning: " << message << '\n';
}

int CommandContext::Usage(std::string_view problem) const {
  io_.err << "kessa " << name_ << ": " << problem << "\nsee kessa help " << name_ << '\n';
  return kExitUsage;
}

int CommandContext::Help() const {
  io_.out << usage_;
  return kExitOk;
}

std::optional<ParsedArguments> CommandContext::Parse(std::span<const std::string> args,
                                                     std::span<const KnownOption> known_options) const {
  auto parsed = ParseArguments(args, known_options);
  if (!parsed) {
    // The exit code from Usage is dropped here; a caller that gets nothing back has to return
    // kExitUsage itself.
    Usage(parsed.error().detail);
    return std::nullopt;
  }
  return std::move(*parsed);
}

int RunActions(const CommandContext& command, std::span<const Action> actions, const Arguments& args) {
  const auto found = args.empty() ? actions.end()
                                  : std::find_if(actions.begin(), actions.end(),
                                                 [&](const Action& action) { return action.name == args[0]; });
  if (args.empty()) return command.Usage("missing action");
  // Help is tested before the unknown action, because in "kessa disc --help" the option itself
  // stands where the action's name would.
  if (WantsHelp(args)) {
    return found == actions.end() ? command.Help() : command.ForAction(found->name, found->usage).Help();
  }
  if (found == actions.end()) return command.Usage("unknown action " + Quoted(args[0]));
  const Arguments rest(args.begin() + 1, args.end());
  // An action with an empty usage keeps the command's text, through ForAction.
  return found->run(command.ForAction(found->name, found->usage), rest);
}

}  // namespace toolkit::cli
