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

// Edits between two words: insertions, deletions, substitutions and swaps of neighbours.
// Three rows of the table are enough, since a swap looks back two.
std::size_t editDistance(std::string_view a, std::string_view b) {
  const std::size_t m = b.size();
  std::vector<std::size_t> before(m + 1), above(m + 1), row(m + 1);
  for (std::size_t j = 0; j <= m; ++j) above[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    for (std::size_t j = 1; j <= m; ++j) {
      std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      row[j] = std::min({above[j] + 1, row[j - 1] + 1, above[j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        row[j] = std::min(row[j], before[j - 2] + 1);
      }
    }
    std::swap(before, above);
    std::swap(above, row);
  }
  return above[m];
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
    // Words whose lengths differ by more than two are more than two edits apart.
    std::size_t longer = std::max(name.size(), option.name.size());
    if (longer - std::min(name.size(), option.name.size()) > 2) continue;
    std::size_t edits = editDistance(name, option.name);
    if (edits > 0 && edits <= 2) return option.name;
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
