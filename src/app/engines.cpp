#include "app/engines.h"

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
// The array's size fixes the number of entries but not that they differ. Listing kRay twice and
// leaving out kSync would give counts of 2 and 0, and the build stops.
constexpr bool eachEngineOnce() {
  std::array<int, datas::kEngineCount> seen{};
  for (datas::EngineId engine : kManualOrder) ++seen[static_cast<std::size_t>(engine)];
  for (int count : seen) {
    if (count != 1) return false;
  }
  return true;
}
static_assert(eachEngineOnce(), "the manual presents every engine once");

}  // namespace

std::span<const Engine> Engines() { return table(); }

std::vector<const Engine*> EnginesInManualOrder() {
  std::vector<const Engine*> engines;
  for (datas::EngineId id : kManualOrder) engines.push_back(&table()[static_cast<std::size_t>(id)]);
  return engines;
}

// The result depends on the engine: the same option row may take a value for one engine and none
// for another.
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
    if (!engine.is_default && engine.name == value) return engine;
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

// Turns an accepted spelling into the engine value that EngineFor compares, so "FLINK" gives the
// name in the Flink row. An unknown spelling gives no value instead of the default.
std::optional<std::string_view> EngineValueNamedBy(std::string_view spelling) {
  if (const Engine* engine = EngineNamedBy(spelling)) return engine->name;
  return std::nullopt;
}

}  // namespace app
