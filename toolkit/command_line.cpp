#include "toolkit/command_line.h"

#include <algorithm>
#include <charconv>

namespace toolkit::cli {

bool WantsHelp(const Arguments& args) {
  return std::any_of(args.begin(), args.end(),
                     [](const std::string& a) { return a == "-h" || a == "--help"; });
}

bool ParseUnsigned(std::string_view text, unsigned long long max, unsigned long long& value) {
  if (text.empty()) return false;
  unsigned long long parsed = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (error != std::errc() || end != text.data() + text.size() || parsed > max) return false;
  value = parsed;
  return true;
}

}  // namespace toolkit::cli
