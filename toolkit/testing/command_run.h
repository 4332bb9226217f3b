// Runs a kessa command's entry point on captured streams, as the command tests do.
#pragma once

#include <sstream>
#include <string>
#include <utility>

#include "toolkit/command_line.h"

namespace toolkit::testing {

// What a run printed and the exit code it returned.
struct CommandRun {
  int code;
  std::string out;
  std::string err;
};

// Runs entry(args, streams, extra...) with standard output and error captured.
template <class Entry, class... Extra>
CommandRun RunCommand(Entry entry, const toolkit::cli::Arguments& args, Extra&&... extra) {
  std::ostringstream out;
  std::ostringstream err;
  const int code = entry(args, toolkit::cli::Streams{out, err}, std::forward<Extra>(extra)...);
  return {code, out.str(), err.str()};
}

}  // namespace toolkit::testing
