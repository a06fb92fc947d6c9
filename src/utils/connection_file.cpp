#include "utils/connection_file.h"

#include <fmt/format.h>
#include <toml++/toml.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

namespace utils {
namespace {

std::string lineAndColumn(const toml::source_region& region) {
  return fmt::format("line {}, column {}", region.begin.line, region.begin.column);
}

std::string typeName(toml::node_type type) {
  switch (type) {
    case toml::node_type::table:
      return "table";
    case toml::node_type::array:
      return "array";
    case toml::node_type::string:
      return "string";
    case toml::node_type::integer:
      return "integer";
    case toml::node_type::floating_point:
      return "float";
    case toml::node_type::boolean:
      return "boolean";
    case toml::node_type::date:
      return "date";
    case toml::node_type::time:
      return "time";
    case toml::node_type::date_time:
      return "date-time";
    default:
      return "nothing";
  }
}

// A key is matched by exact name first, then without regard to letter case.
const toml::node* findKey(const toml::table& table, std::string_view key) {
  if (const toml::node* exact = table.get(key)) return exact;
  for (const auto& [name, node] : table) {
    if (platform::EqualFold(name.str(), key)) return &node;
  }
  return nullptr;
}

struct KeyBinding {
  std::string_view key;
  std::string CumulaneConnection::*field;
};

constexpr std::array<KeyBinding, 8> kKeys{{
    {"AccessKeyId", &CumulaneConnection::AccessKeyId},
    {"AccessKeySecret", &CumulaneConnection::AccessKeySecret},
    {"Region", &CumulaneConnection::Region},
    {"Endpoint", &CumulaneConnection::Endpoint},
    {"WorkspaceId", &CumulaneConnection::WorkspaceId},
    {"ReleaseVersion", &CumulaneConnection::ReleaseVersion},
    {"EngineType", &CumulaneConnection::Engine},
    {"ServiceTimeZone", &CumulaneConnection::ServiceTimeZone},
}};

// The TOML reader nests one table per dotted-key part and per table-header part, and limits
// only inline tables and arrays: a deep enough key exhausts its stack. No settings file
// comes near this.
constexpr std::size_t kMaxNesting = 64;

class NestingCheck {
 public:
  explicit NestingCheck(std::string_view text) : text_(text) {}
  platform::Status Run();

 private:
  platform::Status tooDeep() const {
    return platform::Fail(
        fmt::format("keys or tables nested deeper than {} levels (line {})", kMaxNesting, line_));
  }
  void skipString(std::size_t& i, char quote);
  platform::Status skipBareValue(std::size_t& i);
  std::string_view dateWithoutTime(std::string_view value, std::size_t end) const;
  platform::Status step(std::size_t& i, char c, bool was_line_start);
  platform::Status headerStartsKey(std::size_t open) const;
  platform::Status openBracket(std::size_t& i, char c, bool was_line_start);
  platform::Status closeBracket(std::size_t& i, char c);

  std::string_view text_;
  std::vector<std::size_t> open_{0};  // depth at each open inline table or array; [0]: top
  std::size_t dots_ = 0;              // dots since the last key or value started
  std::size_t key_dots_ = 0;          // dots of the key before the last '='
  std::size_t line_ = 1;
  bool line_start_ = true;    // nothing but blanks since the line began
  char before_ = '\n';        // the last character outside strings and blanks
  std::string kinds_ = "\n";  // per entry of open_: '\n' top, 't' inline table, 'a' array
  bool in_key_ = true;        // where a key, not a value, comes next
};

void NestingCheck::skipString(std::size_t& i, char quote) {
  bool multi = text_.substr(i, 3) == std::string(3, quote);
  i += multi ? 3 : 1;
  for (; i < text_.size(); ++i) {
    char c = text_[i];
    if (c == '\n') {
      ++line_;
      if (!multi) return;
    }
    if (c == '\\' && quote == '"') {
      ++i;
      if (i < text_.size() && text_[i] == '\n') ++line_;
      continue;
    }
    if (c != quote) continue;
    if (!multi) return;
    if (text_.substr(i, 3) == std::string(3, quote)) {
      i += 2;
      while (i + 1 < text_.size() && text_[i + 1] == quote) ++i;  // up to two more quotes
      return;
    }
  }
}

// A bare value (number, date, boolean): the reader takes everything up to a blank or a
// closing character as part of it, brackets and quotes included.
platform::Status NestingCheck::skipBareValue(std::size_t& i) {
  std::size_t start = i;
  while (i < text_.size() &&
         std::string_view(" \t\r\n],}#").find(text_[i]) == std::string_view::npos) {
    ++i;
  }
  if (std::string_view why = dateWithoutTime(text_.substr(start, i - start), i); !why.empty()) {
    return platform::Fail(
        fmt::format("{} (line {}), which the TOML reader cannot take", why, line_));
  }
  before_ = text_[--i];
  return {};
}

// Why the bare value at `end` is a date that the reader reads on past a space into a lone
// digit, or past a "T" into no digit but a colon later (empty: it is not): it then takes for
// granted that more of a time follows, which a debug build of it stops the program on and an
// optimised one assumes. Such a line is no TOML anyway.
std::string_view NestingCheck::dateWithoutTime(std::string_view value, std::size_t end) const {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::string date;
  for (char c : value) {
    if (c != '_') date += c;
  }
  // The reader's own test is looser in what it lets stand between the dashes.
  if (date.size() < 10 || date[4] != '-' || date[7] != '-' || !digit(date[0])) return {};
  if (date.size() > 11 && (date[10] == 'T' || date[10] == 't') && !digit(date[11]) &&
      date.find(':', 11) != std::string::npos) {
    return "a date and a \"T\" that start no time";
  }
  std::string_view rest = text_.substr(end);
  if (date.size() != 10 || rest.size() < 3 || rest[0] != ' ' || !digit(rest[1])) return {};
  // What ends a value to the reader: a blank or line end (some of them non-ASCII), "]",
  // "}", "," or "#".
  if (std::string_view(" \t\n\v\f\r]},#").find(rest[2]) != std::string_view::npos ||
      static_cast<unsigned char>(rest[2]) >= 0x80) {
    return "a date and a space that start no time";
  }
  return {};
}

// The reader takes for granted that a table header's first character past its brackets and
// blanks starts a key (a letter, digit, "_", "-" or a quote) or closes it; a debug build of
// it stops the program on any other.
platform::Status NestingCheck::headerStartsKey(std::size_t open) const {
  auto blanksFrom = [&](std::size_t at) {
    while (at < text_.size() && (text_[at] == ' ' || text_[at] == '\t')) ++at;
    return at;
  };
  std::size_t next = blanksFrom(open + 1);
  if (next < text_.size() && text_[next] == '[') {
    if (next > open + 1) return {};  // "[ [": the reader refuses it itself
    next = blanksFrom(next + 1);
  }
  if (next >= text_.size()) return {};
  char c = text_[next];
  bool key_start = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                   c == '_' || c == '-' || c == '"' || c == '\'' || c == ']';
  if (key_start) return {};
  return platform::Fail(fmt::format(
      "a table header that starts with no key (line {}), which the TOML reader cannot take",
      line_));
}

platform::Status NestingCheck::openBracket(std::size_t& i, char c, bool was_line_start) {
  if (c == '[' && was_line_start && open_.size() == 1) {
    // A table header: its parts nest from the top, whatever came before.
    open_.back() = 0;
    in_key_ = true;
    key_dots_ = dots_ = 0;
    if (auto named = headerStartsKey(i); !named) return named;
    while (i + 1 < text_.size() && text_[i + 1] == '[') ++i;
    return {};
  }
  open_.push_back(open_.back() + key_dots_ + dots_ + 1);
  kinds_.push_back(c == '{' ? 't' : 'a');
  in_key_ = c == '{';
  if (open_.back() > kMaxNesting) return tooDeep();
  key_dots_ = dots_ = 0;
  return {};
}

platform::Status NestingCheck::closeBracket(std::size_t& i, char c) {
  if (c == ']' && open_.size() == 1) {
    // The end of a header: the tables it names are where the next keys go.
    open_.back() = dots_ + 1;
    in_key_ = false;
    if (open_.back() > kMaxNesting) return tooDeep();
    key_dots_ = dots_ = 0;
    while (i + 1 < text_.size() && text_[i + 1] == ']') ++i;
    return {};
  }
  if (open_.size() > 1) {
    open_.pop_back();
    kinds_.pop_back();
  }
  in_key_ = false;
  key_dots_ = dots_ = 0;
  return {};
}

platform::Status NestingCheck::step(std::size_t& i, char c, bool was_line_start) {
  switch (c) {
    case '\n':
      ++line_;
      line_start_ = true;
      in_key_ = in_key_ || open_.size() == 1;
      dots_ = key_dots_ = 0;
      break;
    case '#':
      while (i + 1 < text_.size() && text_[i + 1] != '\n') ++i;
      break;
    case '"':
    case '\'':
      skipString(i, c);
      break;
    case '.':
      if (open_.back() + key_dots_ + ++dots_ > kMaxNesting) return tooDeep();
      break;
    case '=':
      in_key_ = false;
      key_dots_ = dots_;
      dots_ = 0;
      break;
    case '[':
    case '{':
      return openBracket(i, c, was_line_start);
    case ']':
    case '}':
      return closeBracket(i, c);
    case ',':
      in_key_ = kinds_.back() == 't';
      key_dots_ = dots_ = 0;
      break;
    default:
      break;
  }
  return {};
}

// Dots outside strings and comments are counted between the characters that end a key or
// value, so a float or a time adds at most one level to a value, never to a key.
platform::Status NestingCheck::Run() {
  // The reader skips a byte order mark at the very start.
  std::size_t first = text_.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  for (std::size_t i = first; i < text_.size(); ++i) {
    char c = text_[i];
    bool was_line_start = line_start_;
    if (c != ' ' && c != '\t') line_start_ = false;
    // A value starts after '=', '[' or ',', and within an array also on a later line.
    bool value_start = std::string_view("=[,").find(before_) != std::string_view::npos ||
                       (before_ == '\n' && kinds_.back() == 'a');
    if (!in_key_ && value_start &&
        std::string_view(" \t\r\n\"'[{#],}").find(c) == std::string_view::npos) {
      if (auto skipped = skipBareValue(i); !skipped) return skipped;
      continue;
    }
    if (c != ' ' && c != '\t' && c != '\r') before_ = c;
    if (auto stepped = step(i, c, was_line_start); !stepped) return stepped;
  }
  return {};
}

}  // namespace

platform::Status CheckTomlBeforeReading(std::string_view text) { return NestingCheck(text).Run(); }

platform::Result<CumulaneConnection> DecodeConnection(std::string_view toml_text) {
  if (auto checked = CheckTomlBeforeReading(toml_text); !checked) {
    return std::unexpected(checked.error());
  }
  toml::table root;
  try {
    root = toml::parse(toml_text);
  } catch (const toml::parse_error& e) {
    return platform::Fail(fmt::format("{} ({})", e.description(), lineAndColumn(e.source())));
  }
  const toml::node* properties = findKey(root, "Properties");
  if (properties == nullptr) {
    return platform::Fail("the connection file has no [Properties] table");
  }
  const toml::table* table = properties->as_table();
  if (table == nullptr) {
    return platform::Fail(fmt::format("Properties must be a table, not a {} ({})",
                                      typeName(properties->type()),
                                      lineAndColumn(properties->source())));
  }
  CumulaneConnection connection;
  for (const KeyBinding& binding : kKeys) {
    const toml::node* node = findKey(*table, binding.key);
    if (node == nullptr) continue;
    const auto* value = node->as_string();
    if (value == nullptr) {
      return platform::Fail(fmt::format("{} must be a string, not a {} ({})", binding.key,
                                        typeName(node->type()), lineAndColumn(node->source())));
    }
    connection.*binding.field = value->get();
  }
  // These go into request headers (Authorization, X-Qzv-Region, Host); a line break there
  // would end the header early and let the file add headers of its own.
  for (std::string_view key : {"AccessKeyId", "Region", "Endpoint"}) {
    for (const KeyBinding& binding : kKeys) {
      if (binding.key != key) continue;
      for (char c : connection.*binding.field) {
        if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f') {
          return platform::Fail(fmt::format(
              "{} holds a control character, which a request header cannot carry", key));
        }
      }
    }
  }
  return connection;
}

std::optional<std::string> Variable(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr || value[0] == '\0') return std::nullopt;
  return std::string(value);
}

std::optional<std::string> ProfilesRoot() {
  // A relative folder would change with the working directory: the base directory rules
  // say to ignore it.
  if (auto xdg = Variable("XDG_CONFIG_HOME"); xdg && xdg->starts_with('/')) {
    return *xdg + "/cumulane";
  }
  if (auto home = Variable("HOME")) return *home + "/.config/cumulane";
  return std::nullopt;
}

}  // namespace utils
