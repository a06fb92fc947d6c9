/*
 * Checks the text that the console print helpers write and the escaping done by Visible and
 * VisibleCell. The printing cases run first and are compared as strings afterwards, so a mismatch
 * is reported by case name.
 */
#include "platform/console.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace {

using test_support::CapturedConsole;

// The line feed follows the format, not the text: an error page that ends in a line feed
// still gets one more.
TEST(Console, LineFeedIsAddedWhenTheFormatLacksOne) {
  struct Case {
    std::string name, got, want;
  };
  // Each call gets its own CapturedConsole, so the outputs of two cases cannot run together.
  auto run = [](auto write) {
    CapturedConsole console;
    write();
    return console.out;
  };
  namespace console = platform::console;
  const Case cases[] = {
      {"format without, text with", run([] { console::RedF("错误信息：{}", "<html></html>\n"); }),
       "错误信息：<html></html>\n\n"},
      {"format without, text without", run([] { console::GreenF("ok {}", 1); }), "ok 1\n"},
      {"format with", run([] { console::GreenF("正在执行【{}】操作...\n", "LIST"); }),
       "正在执行【LIST】操作...\n"},
      {"format with, text with too", run([] { console::GreenF("s: {}\n", "x\n"); }), "s: x\n\n"},
      {"no arguments, without", run([] { console::Red("转换失败"); }), "转换失败\n"},
      {"no arguments, with", run([] { console::Green("done\n"); }), "done\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(Console, VisibleEscapesControlCharactersButLineFeedAndTab) {
  // The explicit length 6 keeps the zero byte inside the string. The literal after \x9b is split
  // because a hex escape would swallow the digits 31. U+009B is escaped as a control character;
  // U+00A0 is not one and stays.
  struct Case {
    std::string in, want;
  } cases[] = {
      {"plain 中文\ttab\nline", "plain 中文\ttab\nline"},
      {"\x1b]0;owned\x07\x1b[2J", "\\x1b]0;owned\\x07\\x1b[2J"},
      {std::string("a\rb\0c\x7f", 6), "a\\x0db\\x00c\\x7f"},
      {"csi \xc2\x9b"
       "31m, nbsp \xc2\xa0",
       "csi \\u009b31m, nbsp \xc2\xa0"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::console::Visible(c.in), c.want) << c.in;
}

TEST(Console, VisibleCellEscapesTabsAndLineBreaksToo) {
  EXPECT_EQ(platform::console::VisibleCell("a\nnext\r\tb \x1b 中"),
            "a\\x0anext\\x0d\\x09b \\x1b 中");
}

}  // namespace
