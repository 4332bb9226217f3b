#include "toolkit/command_line.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#ifndef KESSA_VERSION
#error "KESSA_VERSION comes from the project version in CMakeLists.txt"
#endif

namespace toolkit::cli {
namespace {

// Options end at "--"; what follows is positional whatever it looks like.
constexpr std::string_view kEndOfOptions = "--";

bool IsNegativeNumber(std::string_view arg) {
  return arg.size() > 1 && arg[0] == '-' && arg[1] >= '0' && arg[1] <= '9';
}

bool IsOption(std::string_view arg) { return arg.size() > 1 && arg[0] == '-' && !IsNegativeNumber(arg); }

// Length of the UTF-8 sequence that starts text, 0 if it is not a valid one.
std::size_t Utf8SequenceLength(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 0;
  }
  return length;
}

// How one byte that is not printable shows in a message.
std::string EscapedByte(unsigned char byte) {
  switch (byte) {
    case '\0': return "\\0";
    case '\r': return "\\r";
    case '\n': return "\\n";
    case '\t': return "\\t";
    case '\\': return "\\\\";
    default: break;
  }
  char text[5];
  std::snprintf(text, sizeof text, "\\x%02X", byte);
  return text;
}

}  // namespace

std::string_view ToolsVersion() { return KESSA_VERSION; }

bool WantsHelp(const Arguments& args) {
  const auto end = std::find(args.begin(), args.end(), kEndOfOptions);
  return std::any_of(args.begin(), end, [](const std::string& a) { return a == "-h" || a == "--help"; });
}

std::ostream& Success(Streams io) {
  static std::ostream discard(nullptr);
  return io.quiet ? discard : io.out;
}

bool ParseUnsigned(std::string_view text, unsigned long long max, unsigned long long& value) {
  if (text.empty()) return false;
  unsigned long long parsed = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (error != std::errc() || end != text.data() + text.size() || parsed > max) return false;
  value = parsed;
  return true;
}

std::filesystem::path ArgumentPath(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8FromWide(std::wstring_view wide) {
  std::string out;
  for (std::size_t i = 0; i < wide.size(); ++i) {
    char32_t code = static_cast<char32_t>(wide[i]);
    const bool high = code >= 0xD800 && code <= 0xDBFF;
    if (sizeof(wchar_t) == 2 && high && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<char32_t>(wide[++i]) - 0xDC00);
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = 0xFFFD;  // a lone surrogate
    }
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (code >> 6)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (code >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (code >> 18)));
      out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  return out;
}

std::string DisplayText(std::string_view value, std::size_t max_chars) {
  std::string shown;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < value.size();) {
    const auto byte = static_cast<unsigned char>(value[i]);
    const std::size_t sequence = byte >= 0x80 ? Utf8SequenceLength(value.substr(i)) : 0;
    std::string piece;
    std::size_t consumed = 1;
    // U+0080 to U+009F are control characters too (U+009B starts a terminal's escape).
    const bool c1_control = sequence == 2 && byte == 0xC2 && static_cast<unsigned char>(value[i + 1]) < 0xA0;
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      piece.assign(1, static_cast<char>(byte));
    } else if (c1_control) {
      char text[8];
      std::snprintf(text, sizeof text, "\\u%04X", static_cast<unsigned char>(value[i + 1]));
      piece = text;
      consumed = 2;
    } else if (sequence != 0) {
      piece.assign(value.substr(i, sequence));
      consumed = sequence;
    } else {
      piece = EscapedByte(byte);
    }
    // A character of several bytes counts as one; an escape counts as what it shows.
    const std::size_t width = sequence != 0 && !c1_control ? 1 : piece.size();
    if (chars + width > max_chars) return shown + "...";
    shown += piece;
    chars += width;
    i += consumed;
  }
  return shown;
}

std::string Quoted(std::string_view value, std::size_t max_chars) {
  return "'" + DisplayText(value, max_chars) + "'";
}

bool ParsedArguments::Has(std::string_view name) const {
  return std::any_of(options.begin(), options.end(), [&](const auto& option) { return option.first == name; });
}

std::optional<std::string> ParsedArguments::Value(std::string_view name) const {
  for (auto it = options.rbegin(); it != options.rend(); ++it) {
    if (it->first == name) return it->second;
  }
  return std::nullopt;
}

std::vector<std::string> ParsedArguments::Values(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& [given, value] : options) {
    if (given == name) values.push_back(value);
  }
  return values;
}

Result<ParsedArguments> ParseArguments(std::span<const std::string> args, std::span<const KnownOption> known_options) {
  ParsedArguments parsed;
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_ended || !IsOption(arg)) {
      parsed.positional.push_back(arg);
      continue;
    }
    if (arg == kEndOfOptions) {
      options_ended = true;
      continue;
    }
    const std::size_t equals = arg.starts_with("--") ? arg.find('=') : std::string::npos;
    const std::string name = arg.substr(0, equals);
    const auto known = std::find_if(known_options.begin(), known_options.end(),
                                    [&](const KnownOption& option) { return option.name == name; });
    if (known == known_options.end()) return MakeError(ErrorCode::Refused, "unknown option " + Quoted(name));
    if (known->value_name.empty()) {
      if (equals != std::string::npos) return MakeError(ErrorCode::Refused, name + " takes no value");
      parsed.options.emplace_back(name, std::string());
    } else if (equals != std::string::npos) {
      parsed.options.emplace_back(name, arg.substr(equals + 1));
    } else if (i + 1 < args.size()) {
      parsed.options.emplace_back(name, args[++i]);
    } else {
      return MakeError(ErrorCode::Refused, name + " needs a value (" + std::string(known->value_name) + ")");
    }
  }
  return parsed;
}

}  // namespace toolkit::cli
