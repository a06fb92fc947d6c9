// The language of the client's own texts: the Chinese ones as the code writes them, or, with
// CUMULANE_LANG=en, their English pairs from the catalog compiled in (po/en.po). LANG and
// LC_* are not read: a machine set to English keeps the Chinese texts unless asked.
// Only the client's own texts and formats are looked up, never a value put into them, so
// what the service or the user wrote is shown as it is.
#pragma once

#include <fmt/format.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.h"

namespace platform::lang {

// Whether CUMULANE_LANG is "en"; read once, at the first question.
bool English();
// For tests: English on or off whatever the environment says; nullopt goes back to it.
void SetEnglishForTest(std::optional<bool> english);

// The English pair of a text in English mode, else the text itself (also a text the catalog
// lacks). The view of a pair stays valid for the whole run.
std::string_view Text(std::string_view text);

// A format of the client filled in: in English mode the catalog's pair of the format is
// filled with the same values.
template <class... Args>
std::string Format(fmt::format_string<Args...> format, Args&&... args);

// One entry of a catalog: the text as the code writes it and its translation.
struct Pair {
  std::string id;
  std::string text;
};
// The entries of a gettext catalog (msgid and msgstr, strings continued on the next lines,
// comments), without its header entry (the empty msgid).
Result<std::vector<Pair>> ParseCatalog(std::string_view po);
// The English catalog as compiled in.
std::string_view EnglishCatalog();

namespace detail {
// The English pair of a text, or null outside English mode or when the catalog lacks it.
const std::string* Find(std::string_view text);
// The English pair filled in; nullopt when its fields do not take the values, so the
// caller falls back to the text that does.
std::optional<std::string> Fill(const std::string& english, fmt::format_args args);
}  // namespace detail

template <class... Args>
std::string Format(fmt::format_string<Args...> format, Args&&... args) {
  fmt::string_view written = format;
  if (const std::string* english = detail::Find({written.data(), written.size()})) {
    if (auto filled = detail::Fill(*english, fmt::make_format_args(args...))) {
      return *std::move(filled);
    }
  }
  return fmt::format(format, std::forward<Args>(args)...);
}

}  // namespace platform::lang
