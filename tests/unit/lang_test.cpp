// The English texts: the catalog read as a translator writes it, every Chinese text of the
// client's sources paired in it, and the console and tables writing the pairs only when
// asked for.
#include "platform/lang.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/tables.h"
#include "platform/console.h"
#include "test_support.h"

namespace {

namespace lang = platform::lang;
using test_support::CapturedConsole;

// English on for as long as it lives, whatever the environment says.
class LangEnglish {
 public:
  explicit LangEnglish(bool english = true) { lang::SetEnglishForTest(english); }
  ~LangEnglish() { lang::SetEnglishForTest(std::nullopt); }
  LangEnglish(const LangEnglish&) = delete;
  LangEnglish& operator=(const LangEnglish&) = delete;
};

// The code point at `at` of UTF-8 text, and how many bytes it takes (1 for a stray byte).
std::pair<char32_t, std::size_t> langCodePoint(std::string_view text, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  std::size_t length = lead < 0x80 ? 1 : lead >> 5 == 6 ? 2 : lead >> 4 == 14 ? 3 : 4;
  if (lead >= 0x80 && lead < 0xc0) length = 1;
  if (at + length > text.size()) return {lead, 1};
  char32_t c = length == 1   ? lead
               : length == 2 ? lead & 0x1f
               : length == 3 ? lead & 0x0f
                             : lead & 7;
  for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (byte(at + i) & 0x3f);
  return {c, length};
}

// Whether the text holds a CJK ideograph, CJK punctuation or a full-width form.
bool langHasCjk(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    auto [c, length] = langCodePoint(text, i);
    if ((c >= 0x3000 && c <= 0x303f) || (c >= 0x4e00 && c <= 0x9fff) ||
        (c >= 0xff00 && c <= 0xffef)) {
      return true;
    }
    i += length;
  }
  return false;
}

bool langIdentifierChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// The string literals of a C++ source, adjacent ones joined as the compiler joins them, the
// escapes \n, \t, \" and \\ undone (others kept as written). Comments and character literals
// are passed over; a quote after a digit is a digit separator.
std::vector<std::string> langLiteralsOf(std::string_view code) {
  std::vector<std::string> literals;
  std::optional<std::string> open;  // the literal being joined
  std::size_t i = 0;
  auto skipBlankAndComments = [&] {
    while (i < code.size()) {
      if (std::isspace(static_cast<unsigned char>(code[i])) != 0) {
        ++i;
      } else if (code.substr(i, 2) == "//") {
        i = std::min(code.find('\n', i), code.size());
      } else if (code.substr(i, 2) == "/*") {
        std::size_t end = code.find("*/", i + 2);
        i = end == std::string_view::npos ? code.size() : end + 2;
      } else {
        return;
      }
    }
  };
  while (i < code.size()) {
    skipBlankAndComments();
    if (i >= code.size()) break;
    char c = code[i];
    bool raw = c == 'R' && i + 1 < code.size() && code[i + 1] == '"' &&
               (i == 0 || !langIdentifierChar(code[i - 1]) || code[i - 1] == '8' ||
                code[i - 1] == 'L' || code[i - 1] == 'u' || code[i - 1] == 'U');
    if (raw) {
      std::size_t paren = code.find('(', i + 2);
      std::string close = ")" + std::string(code.substr(i + 2, paren - i - 2)) + "\"";
      std::size_t end = code.find(close, paren);
      if (paren == std::string_view::npos || end == std::string_view::npos) break;
      if (!open) open.emplace();
      open->append(code.substr(paren + 1, end - paren - 1));
      i = end + close.size();
      continue;
    }
    if (c == '"') {
      if (!open) open.emplace();
      for (++i; i < code.size() && code[i] != '"'; ++i) {
        if (code[i] != '\\' || i + 1 == code.size()) {
          open->push_back(code[i]);
          continue;
        }
        char e = code[++i];
        if (e == 'n') {
          open->push_back('\n');
        } else if (e == 't') {
          open->push_back('\t');
        } else if (e == '"' || e == '\\') {
          open->push_back(e);
        } else {
          open->append({'\\', e});
        }
      }
      ++i;
      continue;
    }
    if (open) literals.push_back(*std::move(open));
    open.reset();
    if (c == '\'' && (i == 0 || !std::isxdigit(static_cast<unsigned char>(code[i - 1])))) {
      for (++i; i < code.size() && code[i] != '\''; ++i) {
        if (code[i] == '\\') ++i;
      }
    }
    ++i;
  }
  if (open) literals.push_back(*std::move(open));
  return literals;
}

// Every string literal of the client's sources that holds a CJK character.
std::set<std::string> langChineseTextsOfTheSources() {
  std::set<std::string> texts;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(
           std::filesystem::path(CUMULANE_SOURCE_DIR) / "src")) {
    const auto extension = entry.path().extension();
    if (extension != ".cpp" && extension != ".h") continue;
    for (std::string& literal : langLiteralsOf(test_support::ReadText(entry.path()))) {
      if (langHasCjk(literal)) texts.insert(std::move(literal));
    }
  }
  return texts;
}

std::map<std::string, std::string> langCatalog() {
  auto pairs = lang::ParseCatalog(lang::EnglishCatalog());
  EXPECT_TRUE(pairs) << pairs.error().Message();
  std::map<std::string, std::string> catalog;
  if (!pairs) return catalog;
  for (const auto& pair : *pairs) {
    EXPECT_TRUE(catalog.emplace(pair.id, pair.text).second) << "twice: " << pair.id;
  }
  return catalog;
}

// The replacement fields of a format, in order ("{}", "{:>4}").
std::vector<std::string> langFieldsOf(std::string_view format) {
  std::vector<std::string> fields;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format.substr(i, 2) == "{{" || format.substr(i, 2) == "}}") {
      ++i;
    } else if (format[i] == '{') {
      std::size_t end = format.find('}', i);
      fields.emplace_back(format.substr(i, end - i + 1));
      i = end;
    }
  }
  return fields;
}

TEST(LangScan, FindsLiteralsAsTheCompilerJoinsThem) {
  const std::string code = R"code(
    // "注释" in a comment
    /* "块" */ char q = '"'; int n = 1'000;
    f("甲", "a\"b\n" "乙",
      "c" /* between */ "d");
    g(R"x(原)"样)x");
  )code";
  EXPECT_EQ(langLiteralsOf(code), (std::vector<std::string>{"甲", "a\"b\n乙", "cd", "原)\"样"}));
}

// A Chinese text without its English pair would be shown in Chinese in English mode: every
// one of the sources is in the catalog, with an English text, and the catalog holds nothing
// the sources no longer write.
TEST(LangCatalog, EveryChineseTextOfTheClientHasItsEnglishPair) {
  const std::set<std::string> texts = langChineseTextsOfTheSources();
  // The scan reads the sources at all: texts of the entry, the tables and the wait.
  for (const char* known : {"参数错误：{}", "属性", "  提交参数  |  {}\n",
                            "Timed out after {} waiting for JobRunId: 【{}】; the run goes on as "
                            "it is (see --status {})"}) {
    EXPECT_TRUE(texts.contains(known)) << known;
  }
  const std::map<std::string, std::string> catalog = langCatalog();
  for (const std::string& text : texts) {
    auto found = catalog.find(text);
    EXPECT_TRUE(found != catalog.end() && !found->second.empty())
        << "no English for this text; add to po/en.po:\nmsgid \"" << text << "\"";
  }
  for (const auto& [id, english] : catalog) {
    EXPECT_TRUE(texts.contains(id)) << "the sources no longer write: " << id;
  }
}

// A pair is written in place of its text: the same fields in the same order (so the same
// values fill it), the same line end (the console adds one by the text's own), no CJK left.
TEST(LangCatalog, EveryPairTakesItsTextsValues) {
  const std::map<std::string, std::string> catalog = langCatalog();
  EXPECT_GT(catalog.size(), 40u);
  for (const auto& [id, english] : catalog) {
    EXPECT_EQ(langFieldsOf(english), langFieldsOf(id)) << id;
    EXPECT_EQ(english.ends_with('\n'), id.ends_with('\n')) << id;
    EXPECT_FALSE(langHasCjk(english)) << english;
    EXPECT_FALSE(english.empty()) << id;
  }
}

TEST(LangCatalog, ReadsTheGettextForm) {
  struct Case {
    std::string name, po;
    std::vector<lang::Pair> want;  // empty: refused
  };
  const Case cases[] = {
      {"header, comments and continued strings",
       "# translator\nmsgid \"\"\nmsgstr \"\"\n\"Language: en\\n\"\n\n#. note\n"
       "msgid \"\"\n\"a \"\n\"b\"\nmsgstr \"A \"\n  \"B\"\n",
       {{"a b", "A B"}}},
      {"escapes and spaces around",
       "msgid   \"x\\\"y\\\\\\t\\n\"  \nmsgstr \"X\\n\"\r\n",
       {{"x\"y\\\t\n", "X\n"}}},
      {"an untranslated entry kept empty", "msgid \"一\"\nmsgstr \"\"\n", {{"一", ""}}},
      {"msgid without msgstr", "msgid \"a\"\n\nmsgid \"b\"\nmsgstr \"B\"\n", {}},
      {"msgstr first", "msgstr \"A\"\n", {}},
      {"unknown escape", "msgid \"a\\q\"\nmsgstr \"A\"\n", {}},
      {"unclosed string", "msgid \"a\nmsgstr \"A\"\n", {}},
      {"a line of something else", "msgid \"a\"\nmsgstr \"A\"\nmsgctxt \"c\"\n", {}},
  };
  for (const auto& c : cases) {
    auto got = lang::ParseCatalog(c.po);
    if (c.want.empty()) {
      EXPECT_FALSE(got) << c.name;
      continue;
    }
    ASSERT_TRUE(got) << c.name << ": " << got.error().Message();
    ASSERT_EQ(got->size(), c.want.size()) << c.name;
    for (std::size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_EQ((*got)[i].id, c.want[i].id) << c.name;
      EXPECT_EQ((*got)[i].text, c.want[i].text) << c.name;
    }
  }
}

// Only the client's own text changes: the values put into a format keep their full-width
// brackets, and a text the catalog lacks is written as it is.
TEST(LangConsole, WritesTheEnglishPairOnlyWhenAsked) {
  namespace console = platform::console;
  struct Case {
    std::string name;
    std::function<void()> write;
    std::string chinese, english;
  };
  const Case cases[] = {
      {"red format", [] { console::RedF("参数错误：{}", "值【x】，y"); }, "参数错误：值【x】，y\n",
       "Invalid arguments: 值【x】，y\n"},
      {"green format ending in a line feed",
       [] { console::GreenF("正在执行【{}】操作...\n", "LIST"); }, "正在执行【LIST】操作...\n",
       "Running [LIST]...\n"},
      {"plain format", [] { console::PlainF("Detail JobRunId: 【{}】\n", "jr-1"); },
       "Detail JobRunId: 【jr-1】\n", "Detail JobRunId: [jr-1]\n"},
      {"whole text", [] { console::Red("转换为CumulaneSparkClient失败"); },
       "转换为CumulaneSparkClient失败\n", "Not a CumulaneSparkClient\n"},
      {"a text of no pair", [] { console::Red("转换失败【x】"); }, "转换失败【x】\n",
       "转换失败【x】\n"},
      {"a format of no pair", [] { console::GreenF("完成【{}】", 1); }, "完成【1】\n",
       "完成【1】\n"},
      {"a value that is a text of the catalog", [] { console::GreenF("name: {}", "属性"); },
       "name: 属性\n", "name: 属性\n"},
  };
  for (bool english : {false, true}) {
    LangEnglish mode(english);
    for (const auto& c : cases) {
      CapturedConsole captured;
      c.write();
      EXPECT_EQ(captured.out, english ? c.english : c.chinese) << c.name;
    }
  }
}

// The labels are translated before the columns are measured: the English table is as
// wide as its English cells.
TEST(LangTables, AttributeTableLaysOutTheEnglishLabels) {
  const std::vector<std::pair<std::string_view, std::string_view>> rows = {{"作业ID", "jr-1"},
                                                                           {"版本", "3.4"}};
  auto written = [&](bool english) {
    LangEnglish mode(english);
    CapturedConsole captured;
    EXPECT_TRUE(cli::AttributeTable(rows, /*outer_borders=*/false, /*wrap=*/false));
    return captured.out;
  };
  EXPECT_EQ(written(true),
            " Attribute | Value \n"
            "-----------+-------\n"
            " Job ID    | jr-1  \n"
            " Release   | 3.4   \n");
  EXPECT_EQ(written(false),
            " 属性   | 值   \n"
            "--------+------\n"
            " 作业ID | jr-1 \n"
            " 版本   | 3.4  \n");
}

}  // namespace
