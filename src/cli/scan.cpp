#include "cli/scan.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "cli/options.h"
#include "logging/log.h"
#include "platform/console.h"
#include "platform/strings.h"

namespace cli {

platform::Result<bool> RejectUnknown(std::string_view name) {
  std::string shown = MaskedArgument(name);
  logging::Infof("Unknown option: {}", shown);
  return platform::Fail("Unknown option: " + shown);
}

namespace {

// Whether two words are at most `limit` edits apart: insertions, deletions, substitutions
// and swaps of neighbours. Only the cells within `limit` of the table's diagonal can stay
// within it, so only they are worked out, in three rows (a swap looks back two).
bool withinEdits(std::string_view a, std::string_view b, std::size_t limit) {
  const std::size_t n = a.size(), m = b.size();
  if (std::max(n, m) - std::min(n, m) > limit) return false;
  const std::size_t far = limit + 1;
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
  return above[m] <= limit;
}

// An option the user typed whole: the argument begins with the name the scanner found in it.
bool typedWhole(std::string_view argument, std::string_view name) {
  return argument.starts_with(name) && name.starts_with('-');
}

int g_quiet_scans = 0;

// A skipped option is said on standard error, so that a typing slip does not pass unseen,
// while standard output stays as it is.
void noteIgnored(std::string_view name) {
  if (g_quiet_scans > 0) return;
  std::string shown = MaskedArgument(name);
  logging::Infof("ignored unknown option: {}", shown);
  (void)platform::console::WriteAll(STDERR_FILENO, "ignored unknown option: " + shown + "\n");
}

}  // namespace

QuietScan::QuietScan() { ++g_quiet_scans; }
QuietScan::~QuietScan() { --g_quiet_scans; }

std::optional<std::string_view> NearScriptOption(std::string_view name) {
  // A long word is no typing slip of a short one; the table's names are all short.
  if (name.size() > 32 || !name.starts_with('-')) return std::nullopt;
  for (const OptionSpec& option : datas::Options()) {
    if (!option.for_scripts) continue;
    if (name != option.name && withinEdits(name, option.name, 2)) return option.name;
  }
  return std::nullopt;
}

platform::Result<ScanEnd> ScanArgs(const std::vector<std::string>& args, datas::EngineId engine,
                                   const OptionHandler& handle, const UnknownHandler& unknown) {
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
      if (typedWhole(args[i], parsed.name)) {
        if (auto meant = NearScriptOption(parsed.name)) {
          std::string shown = MaskedArgument(parsed.name);
          logging::Errorf("unknown option {}, near {}", shown, *meant);
          return platform::Fail(fmt::format("unknown option {} (did you mean {}?)", shown, *meant));
        }
      }
      auto go_on = unknown(parsed.name);
      if (!go_on) return std::unexpected(go_on.error());
      if (!*go_on) return ScanEnd{ScanEnd::How::kStopped, i};
      if (typedWhole(args[i], parsed.name)) noteIgnored(parsed.name);
      continue;
    }
    std::string_view name = option->name;
    std::string value = std::move(parsed.value);
    if (datas::TakesNoValue(*option, engine)) {
      value.clear();
      if (option->kind == datas::ValueKind::kNoneOrCount && i + 1 < args.size() &&
          platform::ParseInt(args[i + 1]).ok) {
        value = args[++i];
      }
    } else if (value.empty()) {
      if (i + 1 == args.size()) {
        logging::Errorf("Missing value for option: {}", name);
        return ScanEnd{ScanEnd::How::kMissingValue, i};
      }
      value = args[++i];
    }
    if (auto applied = handle(name, value); !applied) return std::unexpected(applied.error());
  }
  return ScanEnd{};
}

}  // namespace cli
