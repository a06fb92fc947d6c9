#include "platform/lang.h"

#include <atomic>
#include <cstdlib>
#include <string_view>
#include <unordered_map>

namespace platform::lang {
namespace {

// po/en.po as the build read it, as kEnglishCatalog.
#include "platform/catalog_en.inc"

// -1: follow the environment; 0 or 1: as a test set it.
std::atomic<int> g_forced{-1};

bool englishFromEnvironment() {
  static const bool english = [] {
    const char* value = std::getenv("CUMULANE_LANG");
    return value != nullptr && std::string_view(value) == "en";
  }();
  return english;
}

struct Catalog {
  std::unordered_map<std::string_view, std::string> texts;
  std::size_t longest = 0;
};

// Built at the first look up in English mode; a catalog that does not read (which its test
// rules out) leaves every text as it is.
const Catalog& catalog() {
  static const Catalog built = [] {
    Catalog c;
    static std::vector<Pair> pairs;
    if (auto parsed = ParseCatalog(kEnglishCatalog)) pairs = *std::move(parsed);
    for (const Pair& pair : pairs) {
      if (pair.text.empty()) continue;
      c.texts.emplace(pair.id, pair.text);
      c.longest = std::max(c.longest, pair.id.size());
    }
    return c;
  }();
  return built;
}

// A quoted string of a catalog line: its escapes undone, appended to `out`.
Status unquote(std::string_view line, std::size_t line_number, std::string& out) {
  auto bad = [&](std::string_view why) {
    return Fail("catalog line " + std::to_string(line_number) + ": " + std::string(why));
  };
  if (line.size() < 2 || line.front() != '"' || line.back() != '"') {
    return bad("a string in double quotes expected");
  }
  line = line.substr(1, line.size() - 2);
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') return bad("an unescaped double quote");
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i == line.size()) return bad("a backslash at the end of the string");
    switch (line[i]) {
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case '"':
        out += '"';
        break;
      case '\\':
        out += '\\';
        break;
      default:
        return bad("an unknown escape");
    }
  }
  return {};
}

std::string_view trimmed(std::string_view line) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) {
    line.remove_suffix(1);
  }
  return line;
}

}  // namespace

bool English() {
  int forced = g_forced.load();
  return forced < 0 ? englishFromEnvironment() : forced == 1;
}

void SetEnglishForTest(std::optional<bool> english) {
  g_forced.store(english ? (*english ? 1 : 0) : -1);
}

std::string_view EnglishCatalog() { return kEnglishCatalog; }

Result<std::vector<Pair>> ParseCatalog(std::string_view po) {
  std::vector<Pair> pairs;
  enum class In { kNothing, kId, kText } in = In::kNothing;
  Pair pair;
  auto finish = [&]() -> Status {
    if (in == In::kId) return Fail("catalog: msgid \"" + pair.id + "\" has no msgstr");
    if (in == In::kText && !pair.id.empty()) pairs.push_back(std::move(pair));
    pair = {};
    in = In::kNothing;
    return {};
  };
  std::size_t number = 0;
  while (!po.empty()) {
    std::size_t end = po.find('\n');
    std::string_view line = trimmed(po.substr(0, end));
    po.remove_prefix(end == std::string_view::npos ? po.size() : end + 1);
    ++number;
    if (line.empty() || line.front() == '#') continue;
    Status read;
    if (line.starts_with("msgid ")) {
      if (auto done = finish(); !done) return std::unexpected(done.error());
      in = In::kId;
      read = unquote(trimmed(line.substr(6)), number, pair.id);
    } else if (line.starts_with("msgstr ")) {
      if (in != In::kId)
        return Fail("catalog line " + std::to_string(number) + ": msgstr without msgid");
      in = In::kText;
      read = unquote(trimmed(line.substr(7)), number, pair.text);
    } else if (line.front() == '"' && in != In::kNothing) {
      read = unquote(line, number, in == In::kId ? pair.id : pair.text);
    } else {
      return Fail("catalog line " + std::to_string(number) + ": not a catalog line");
    }
    if (!read) return std::unexpected(read.error());
  }
  if (auto done = finish(); !done) return std::unexpected(done.error());
  return pairs;
}

std::string_view Text(std::string_view text) {
  const std::string* english = detail::Find(text);
  return english ? std::string_view(*english) : text;
}

namespace detail {

const std::string* Find(std::string_view text) {
  if (!English()) return nullptr;
  const Catalog& c = catalog();
  if (text.size() > c.longest) return nullptr;
  auto found = c.texts.find(text);
  return found == c.texts.end() ? nullptr : &found->second;
}

std::optional<std::string> Fill(const std::string& english, fmt::format_args args) {
  try {
    return fmt::vformat(english, args);
  } catch (const fmt::format_error&) {
    return std::nullopt;
  }
}

}  // namespace detail
}  // namespace platform::lang
