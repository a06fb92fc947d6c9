#include "cli/scan.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "cli/argument_rules.h"
#include "logging/log.h"
#include "platform/console.h"
#include "platform/strings.h"

namespace cli {

namespace {

// The edits between two words (insertions, deletions, substitutions and swaps of
// neighbours), or `limit + 1` when there are more. Only the cells within `limit` of the
// table's diagonal can stay within it, so only they are worked out, in three rows (a swap
// looks back two).
std::size_t editsWithin(std::string_view a, std::string_view b, std::size_t limit) {
  const std::size_t n = a.size(), m = b.size();
  const std::size_t far = limit + 1;
  if (std::max(n, m) - std::min(n, m) > limit) return far;
  std::vector<std::size_t> before(m + 1, far), above(m + 1, far), row(m + 1, far);
  for (std::size_t j = 0; j <= std::min(m, limit); ++j) above[j] = j;
  for (std::size_t i = 1; i <= n; ++i) {
    std::fill(row.begin(), row.end(), far);
    const std::size_t first = i > limit ? i - limit : 0;
    const std::size_t last = std::min(m, i + limit);
    for (std::size_t j = first; j <= last; ++j) {
      if (j == 0) {
        row[0] = std::min(i, far);
        continue;
      }
      std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      std::size_t cell = std::min({above[j] + 1, row[j - 1] + 1, above[j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        cell = std::min(cell, before[j - 2] + 1);
      }
      row[j] = std::min(cell, far);
    }
    std::swap(before, above);
    std::swap(above, row);
  }
  return above[m];
}

constexpr std::size_t kSlipEdits = 2;
// Two edits turn any short option into a dozen other words ("-n" into "-x", "--yes" into
// "--ye"): only a name this long past its dashes is one a typing slip is judged against.
constexpr std::size_t kShortestJudged = 4;

std::string_view pastDashes(std::string_view name) {
  return name.substr(std::min(name.find_first_not_of('-'), name.size()));
}

// An option the user typed whole: the argument begins with the name the scanner found in it.
bool typedWhole(std::string_view argument, std::string_view name) {
  return argument.starts_with(name) && name.starts_with('-');
}

constexpr std::string_view kKillMatchingOption = datas::NameOf(datas::Opt::kKillMatching);

// A skipped option is said on standard error, so that a typing slip does not pass unseen,
// while standard output stays as it is.
void noteIgnored(std::string_view name) {
  std::string shown = MaskedArgument(name);
  logging::Infof("ignored unknown option: {}", shown);
  (void)platform::console::WriteAll(STDERR_FILENO, "ignored unknown option: " + shown + "\n");
}

}  // namespace

bool TakesNextWord(const OptionSpec& option, datas::EngineId engine, std::string_view next) {
  if (!datas::TakesNoValue(option, engine)) return true;
  if (option.kind == datas::ValueKind::kNoneOrCount) return platform::ParseInt(next).ok;
  return option.kind == datas::ValueKind::kNoneOrText && !next.starts_with('-');
}

UnknownWords UnknownWordsOf(datas::EngineId engine) {
  return engine == datas::EngineId::kSpark ? UnknownWords::kApplication : UnknownWords::kRefuse;
}

std::optional<std::string_view> NearOption(std::string_view word, datas::EngineId engine) {
  // The name as typed, without a value written after "=": "--name=" is the known option with
  // nothing after it, and "--nme=x" the slip "--nme".
  word = word.substr(0, word.find('='));
  // A long word is no typing slip of a short one; the table's names are all short.
  if (word.size() > 32 || !word.starts_with('-') || FindOption(word) != nullptr) {
    return std::nullopt;
  }
  const OptionSpec* nearest = nullptr;
  std::size_t fewest = kSlipEdits + 1;
  for (const OptionSpec& option : datas::Options()) {
    if (pastDashes(option.name).size() < kShortestJudged) continue;
    const std::size_t edits = editsWithin(word, option.name, kSlipEdits);
    const bool closer =
        edits < fewest || (edits == fewest && nearest != nullptr && datas::ActsOn(option, engine) &&
                           !datas::ActsOn(*nearest, engine));
    if (edits <= kSlipEdits && closer) {
      nearest = &option;
      fewest = edits;
    }
  }
  if (nearest == nullptr) return std::nullopt;
  return nearest->name;
}

LineReading ReadLine(const std::vector<std::string>& args, datas::EngineId engine,
                     UnknownWords unknown) {
  LineReading reading;
  reading.engine = engine;
  // A bulk cancel cancels what its filters let through, so a word it did not read (a filter
  // mistyped, left without its value, or after a resource) could widen it to every run.
  bool bulk_cancel = false;
  std::optional<std::string> unread;  // the first such word, as shown
  auto refuse = [&](std::string message) {
    reading.refusal = platform::Error(std::move(message));
    return std::move(reading);
  };
  auto ended = [&](ScanEnd end) {
    reading.end = end;
    if (!bulk_cancel || !unread) return std::move(reading);
    reading.log.push_back({true, fmt::format("{} with an argument it does not read: {}",
                                             kKillMatchingOption, *unread)});
    reading.says_skipped = false;
    return refuse(fmt::format("{} acts only on a command line it reads whole: {}",
                              kKillMatchingOption, *unread));
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    InlineOption parsed = SplitInline(args[i]);
    const OptionSpec* option = FindOption(parsed.name);
    // The options for scripts and the list's own count only typed whole: found inside another
    // word they are what that word always was.
    if (option != nullptr && (option->for_scripts || option->for_lists) &&
        !typedWhole(args[i], option->name)) {
      option = nullptr;
    }
    if (option == nullptr) {
      const bool whole = typedWhole(args[i], parsed.name);
      if (auto meant = whole ? NearOption(parsed.name, engine) : std::nullopt) {
        std::string shown = MaskedArgument(parsed.name.substr(0, parsed.name.find('=')));
        reading.log.push_back({true, fmt::format("unknown option {}, near {}", shown, *meant)});
        return refuse(fmt::format("unknown option {} (did you mean {}?)", shown, *meant));
      }
      if (!unread) unread = "unknown argument " + MaskedArgument(args[i]);
      if (unknown == UnknownWords::kRefuse) {
        std::string shown = MaskedArgument(parsed.name);
        reading.log.push_back({false, "Unknown option: " + shown});
        return refuse("Unknown option: " + shown);
      }
      if (unknown == UnknownWords::kApplication && IsApplicationResource(parsed.name)) {
        reading.resource = std::move(parsed.name);
        reading.application.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
        return ended(ScanEnd{ScanEnd::How::kStopped, i});
      }
      if (whole) reading.words.push_back({.name = std::move(parsed.name), .skipped = true});
      continue;
    }
    std::string_view name = option->name;
    if (option->id == datas::Opt::kKillMatching && datas::ActsOn(*option, engine)) {
      bulk_cancel = true;
    }
    std::string value = std::move(parsed.value);
    const bool no_value = datas::TakesNoValue(*option, engine);
    // Only a text may follow a no-value option after "=".
    if (no_value && option->kind != datas::ValueKind::kNoneOrText) value.clear();
    if (value.empty() && i + 1 < args.size() && TakesNextWord(*option, engine, args[i + 1])) {
      value = args[++i];
    } else if (value.empty() && !no_value) {
      reading.log.push_back({true, fmt::format("Missing value for option: {}", name)});
      if (!unread) unread = fmt::format("{} without its value", name);
      return ended(ScanEnd{ScanEnd::How::kMissingValue, i});
    }
    reading.words.push_back({.name = std::string(name), .value = std::move(value)});
  }
  return ended(ScanEnd{});
}

platform::Result<ScanEnd> ActOn(const LineReading& reading, const OptionHandler& handle,
                                SkippedWords skipped) {
  // The skipped options are named once the line is read: a line refused for them says so
  // instead.
  std::size_t reached = 0;
  auto noteSkipped = [&](std::size_t words) {
    if (skipped == SkippedWords::kUnsaid) return;
    for (std::size_t i = 0; i < words; ++i) {
      if (reading.words[i].skipped) noteIgnored(reading.words[i].name);
    }
  };
  for (const ScannedWord& word : reading.words) {
    ++reached;
    if (word.skipped) continue;
    if (auto applied = handle(word.name, word.value); !applied) {
      noteSkipped(reached);
      return std::unexpected(applied.error());
    }
  }
  for (const LineReading::OwedLine& line : reading.log) {
    if (line.error) {
      logging::Errorf("{}", line.text);
    } else {
      logging::Infof("{}", line.text);
    }
  }
  if (reading.refusal) {
    if (reading.says_skipped) noteSkipped(reading.words.size());
    return std::unexpected(*reading.refusal);
  }
  noteSkipped(reading.words.size());
  return reading.end;
}

platform::Result<ScanEnd> ScanArgs(const std::vector<std::string>& args, datas::EngineId engine,
                                   const OptionHandler& handle, UnknownWords unknown) {
  return ActOn(ReadLine(args, engine, unknown), handle);
}

}  // namespace cli
