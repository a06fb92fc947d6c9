#include "app/engine_table.h"

#include <fmt/format.h>

#include <algorithm>

#include "datas/engines.h"
#include "datas/options.h"
#include "platform/strings.h"

// Each engine's row is defined beside its client, in the engine's folder. Naming the rows here,
// rather than including the clients' headers, keeps every engine's records out of this table,
// so a change to one engine's records does not rebuild it.
namespace ray {
extern const cli::Engine kRow;
}
namespace spark {
extern const cli::Engine kRow;
}
namespace juicefs {
extern const cli::Engine kRow;
}
namespace juicefs_sync {
extern const cli::Engine kRow;
}
namespace flink {
extern const cli::Engine kRow;
}

namespace app {
namespace {

using enum datas::EngineId;

struct Slot {
  datas::EngineId id;
  const Engine* row;
};

// The slots in id order, one per engine: anything else does not compile. (What a row says of
// itself is defined in another file, so its own id, name and default flag are checked by the
// engine tests, which read every row.)
template <std::size_t N>
consteval std::array<const Engine*, N> checked(const Slot (&slots)[N]) {
  static_assert(N == datas::kEngineCount, "one row per engine");
  std::array<const Engine*, N> rows{};
  for (std::size_t i = 0; i < N; ++i) {
    // (A row's address is never null, and a sanitizer build does not take a comparison of
    // one as a constant.)
    if (static_cast<std::size_t>(slots[i].id) != i) {
      throw "engine rows must follow the order of their ids";
    }
    rows[i] = slots[i].row;
  }
  return rows;
}

constexpr std::array<const Engine*, datas::kEngineCount> kRows = checked({
    {kRay, &ray::kRow},
    {kSpark, &spark::kRow},
    {kVelk, &juicefs::kRow},
    {kSync, &juicefs_sync::kRow},
    {kFlink, &flink::kRow},
});

// The rows as one array, copied on first use. Each row is `constinit`, so it is in place
// before any code runs, whatever the order in which the files' statics are set up.
const std::array<Engine, datas::kEngineCount>& table() {
  static const std::array<Engine, datas::kEngineCount> engines = [] {
    std::array<Engine, datas::kEngineCount> copy{};
    for (std::size_t i = 0; i < copy.size(); ++i) copy[i] = *kRows[i];
    return copy;
  }();
  return engines;
}

// The order in which the manual presents the engines: the default first, then the other job
// engines, then the rest.
constexpr std::array<datas::EngineId, datas::kEngineCount> kManualOrder{kSpark, kFlink, kRay, kVelk,
                                                                        kSync};
constexpr bool eachEngineOnce() {
  std::array<int, datas::kEngineCount> seen{};
  for (datas::EngineId engine : kManualOrder) ++seen[static_cast<std::size_t>(engine)];
  for (int count : seen) {
    if (count != 1) return false;
  }
  return true;
}
static_assert(eachEngineOnce(), "the manual presents every engine once");

// Insertions, deletions, substitutions and swaps of neighbours between two short words.
std::size_t editsApart(std::string_view a, std::string_view b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

// A value as the refusal quotes it: control characters escaped, so that nothing typed
// reaches the terminal as a command of its own, and a long value cut.
std::string shown(std::string_view value) {
  constexpr std::size_t kLongest = 64;
  std::string out;
  for (char c : value.substr(0, kLongest)) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      out += fmt::format("\\x{:02x}", byte);
    } else {
      out += c;
    }
  }
  if (value.size() > kLongest) out += "...";
  return out;
}

}  // namespace

std::span<const Engine> Engines() { return table(); }

std::vector<const Engine*> EnginesInManualOrder() {
  std::vector<const Engine*> engines;
  for (datas::EngineId id : kManualOrder) engines.push_back(&table()[static_cast<std::size_t>(id)]);
  return engines;
}

std::vector<std::string_view> NoValueOptions(const Engine& engine) {
  std::vector<std::string_view> names;
  for (const datas::OptionSpec& option : datas::Options()) {
    if (datas::TakesNoValue(option, engine.id)) names.push_back(option.name);
  }
  return names;
}

const Engine& EngineFor(std::string_view value) {
  const Engine* fallback = nullptr;
  for (const Engine& engine : table()) {
    if (engine.is_default) fallback = &engine;
    if (!engine.is_default && platform::EqualFold(engine.name, value)) return engine;
  }
  return *fallback;
}

const Engine* EngineNamedBy(std::string_view spelling) {
  for (const Engine& engine : table()) {
    for (std::string_view accepted : engine.spellings) {
      if (accepted.empty()) continue;
      if (engine.any_case ? platform::EqualFold(accepted, spelling) : accepted == spelling) {
        return &engine;
      }
    }
  }
  return nullptr;
}

std::string UsageText() {
  std::string text = "Use \"-h, -help\" for more information about a given command\n";
  for (const Engine& engine : table()) {
    text += "Usage: ";
    text += engine.name;
    text += " engine\nOptions:\n";
    text += engine.help();
    text += '\n';
  }
  return text;
}

platform::Result<std::string_view> EngineValueNamedBy(std::string_view spelling) {
  if (const Engine* engine = EngineNamedBy(spelling)) return engine->name;
  std::vector<std::string_view> names;
  for (const Engine* engine : EnginesInManualOrder()) names.push_back(engine->name);
  auto listed = [&](std::string_view last) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i > 0) text += i + 1 == names.size() ? last : ", ";
      text += names[i];
    }
    return text;
  };
  if (spelling.empty()) {
    return platform::Fail(
        fmt::format("{} needs an engine: {}", datas::NameOf(datas::Opt::kEngine), listed(" or ")));
  }
  std::string near;
  // A long word is no typing slip of a short name.
  if (spelling.size() <= 16) {
    const std::string lower = platform::ToLower(spelling);
    std::size_t nearest = 3;
    for (std::string_view name : names) {
      if (std::size_t edits = editsApart(lower, name); edits < nearest) {
        nearest = edits;
        near = fmt::format(" (did you mean {}?)", name);
      }
    }
  }
  return platform::Fail(fmt::format("unknown engine \"{}\"{}: the engines are {}", shown(spelling),
                                    near, listed(" and ")));
}

}  // namespace app
