// A small JSON writer for the command line's --json reports: one value per run, keys
// in the order the caller writes them, strings escaped and always valid UTF-8.
#pragma once

#include <concepts>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace toolkit {

class JsonWriter {
 public:
  explicit JsonWriter(std::ostream& out) : out_(out) {}

  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  // The key of the next value inside an object.
  JsonWriter& Key(std::string_view key);

  JsonWriter& String(std::string_view text);
  JsonWriter& Bool(bool value);
  JsonWriter& Null();
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  JsonWriter& Number(T value) {
    if constexpr (std::is_signed_v<T>) {
      return Literal(std::to_string(static_cast<long long>(value)));
    } else {
      return Literal(std::to_string(static_cast<unsigned long long>(value)));
    }
  }

  // Key and value in one call.
  JsonWriter& Field(std::string_view key, std::string_view text) { return Key(key).String(text); }
  JsonWriter& Field(std::string_view key, const char* text) { return Key(key).String(text); }
  JsonWriter& Field(std::string_view key, bool value) { return Key(key).Bool(value); }
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  JsonWriter& Field(std::string_view key, T value) {
    return Key(key).Number(value);
  }

  // Ends the document with a line end, once every object and array is closed.
  void Finish();

 private:
  JsonWriter& Literal(std::string_view text);
  void BeforeValue();

  std::ostream& out_;
  std::vector<bool> has_members_;  // one entry per open object or array
  bool after_key_ = false;
};

// text as a JSON string literal, quotes included: control characters escaped and bytes
// that are not UTF-8 replaced by U+FFFD.
std::string JsonString(std::string_view text);

}  // namespace toolkit
