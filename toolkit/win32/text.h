// Conversions between the engine's UTF-8 (and UTF-16 list) strings and the W functions' UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace toolkit::win32 {

// UTF-16 form of a UTF-8 text (invalid sequences become U+FFFD).
std::wstring Widen(std::string_view utf8);

// UTF-8 form of a UTF-16 text (unpaired surrogates become U+FFFD).
std::string Narrow(std::wstring_view wide);

// wchar_t is 16 bits on Windows, so UTF-16 code units carry over one for one.
inline std::wstring ToWide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

}  // namespace toolkit::win32
