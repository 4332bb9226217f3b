// A strict JSON reader for tests, written apart from the writer it checks: the whole
// text must be one value (RFC 8259; numbers integers only, as the reports write them),
// or ParseJson returns nothing.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace toolkit::testing {

struct JsonValue {
  using Array = std::vector<JsonValue>;
  using Object = std::map<std::string, JsonValue>;
  std::variant<std::nullptr_t, bool, double, std::string, Array, Object> value;
  std::vector<std::string> key_order;  // an object's keys as they appeared

  bool is_object() const { return std::holds_alternative<Object>(value); }
  bool is_array() const { return std::holds_alternative<Array>(value); }
  const Object& object() const { return std::get<Object>(value); }
  const Array& array() const { return std::get<Array>(value); }
  const std::string& string() const { return std::get<std::string>(value); }
  double number() const { return std::get<double>(value); }
  bool boolean() const { return std::get<bool>(value); }
  const JsonValue& operator[](const std::string& key) const { return object().at(key); }
  const JsonValue& operator[](std::size_t index) const { return array().at(index); }
  bool has(const std::string& key) const { return is_object() && object().count(key) != 0; }
};

namespace json_detail {

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  std::optional<JsonValue> Document() {
    auto value = Value();
    SkipSpace();
    if (!value || pos_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  void SkipSpace() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r')) ++pos_;
  }
  bool Take(char c) {
    SkipSpace();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool TakeWord(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  std::optional<JsonValue> Value() {
    SkipSpace();
    if (pos_ >= text_.size()) return std::nullopt;
    const char c = text_[pos_];
    if (c == '{') return ObjectValue();
    if (c == '[') return ArrayValue();
    if (c == '"') {
      auto s = StringValue();
      if (!s) return std::nullopt;
      return JsonValue{*s, {}};
    }
    if (TakeWord("true")) return JsonValue{true, {}};
    if (TakeWord("false")) return JsonValue{false, {}};
    if (TakeWord("null")) return JsonValue{nullptr, {}};
    return NumberValue();
  }

  std::optional<JsonValue> NumberValue() {
    const std::size_t start = pos_;
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    const std::size_t digits = pos_;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    if (pos_ == digits || (text_[digits] == '0' && pos_ - digits > 1)) return std::nullopt;
    if (pos_ < text_.size() && (text_[pos_] == '.' || text_[pos_] == 'e' || text_[pos_] == 'E')) return std::nullopt;
    return JsonValue{std::stod(std::string(text_.substr(start, pos_ - start))), {}};
  }

  static void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  std::optional<std::string> StringValue() {
    if (!Take('"')) return std::nullopt;
    std::string out;
    while (pos_ < text_.size()) {
      const auto c = static_cast<unsigned char>(text_[pos_++]);
      if (c == '"') return out;
      if (c < 0x20) return std::nullopt;  // raw control characters are not allowed
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (pos_ >= text_.size()) return std::nullopt;
      const char e = text_[pos_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          if (pos_ + 4 > text_.size()) return std::nullopt;
          std::uint32_t code = 0;
          for (int i = 0; i < 4; ++i) {
            const char h = text_[pos_++];
            code <<= 4;
            if (h >= '0' && h <= '9') code |= static_cast<std::uint32_t>(h - '0');
            else if (h >= 'a' && h <= 'f') code |= static_cast<std::uint32_t>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F') code |= static_cast<std::uint32_t>(h - 'A' + 10);
            else return std::nullopt;
          }
          AppendUtf8(out, code);
          break;
        }
        default: return std::nullopt;
      }
    }
    return std::nullopt;
  }

  std::optional<JsonValue> ArrayValue() {
    Take('[');
    JsonValue::Array items;
    if (Take(']')) return JsonValue{std::move(items), {}};
    do {
      auto item = Value();
      if (!item) return std::nullopt;
      items.push_back(std::move(*item));
    } while (Take(','));
    if (!Take(']')) return std::nullopt;
    return JsonValue{std::move(items), {}};
  }

  std::optional<JsonValue> ObjectValue() {
    Take('{');
    JsonValue::Object members;
    std::vector<std::string> order;
    if (Take('}')) return JsonValue{std::move(members), {}};
    do {
      SkipSpace();
      auto key = StringValue();
      if (!key || !Take(':')) return std::nullopt;
      auto member = Value();
      if (!member || members.count(*key) != 0) return std::nullopt;  // duplicate keys refused
      order.push_back(*key);
      members.emplace(*key, std::move(*member));
    } while (Take(','));
    if (!Take('}')) return std::nullopt;
    return JsonValue{std::move(members), std::move(order)};
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace json_detail

inline std::optional<JsonValue> ParseJson(std::string_view text) { return json_detail::Reader(text).Document(); }

}  // namespace toolkit::testing
