// The row an engine's folder gives the entry's engine table: the engine value that selects it,
// the "--engine" spellings that name it, how its client is made, its help text, the options it
// acts on, and what the manual says of it. Each engine defines its row beside its client, so
// the table itself never reads an engine's records.
#pragma once

#include <array>
#include <memory>
#include <string_view>
#include <tuple>
#include <vector>

#include "datas/engines.h"
#include "platform/record.h"

namespace cli {

class BaseEngineClient;

// A record an engine's JSON document may hold, for the manual: what it is, when it is shown,
// and its keys in the order of its field table.
struct JsonRecord {
  std::string_view what{};  // "Flink run"
  std::string_view when{};  // when the manual says it is written (which actions), or empty
  std::vector<std::string_view> (*keys)() = nullptr;
};

struct Engine {
  datas::EngineId id{};                         // its place in every table indexed by engine
  std::string_view name{};                      // the connection's engine value
  std::array<std::string_view, 3> spellings{};  // "--engine" values that name it; empty: none
  bool any_case = false;                        // any letter case of the spellings
  bool is_default = false;                      // chosen when no other engine's name matches
  std::unique_ptr<BaseEngineClient> (*make)() = nullptr;  // a client with empty fields
  std::string_view (*help)() = nullptr;
  std::vector<std::string_view> (*options)() = nullptr;  // the option names it acts on
  // What the manual says of it.
  std::string_view title{};          // its name in a sentence ("Spark"); empty: its engine value
  std::string_view manages{};        // what its actions work on ("job runs")
  std::string_view creates{};        // what a run without an action creates, other than a job run
  std::string_view list_key{};       // the key of the list in its list answer
  std::array<JsonRecord, 2> json{};  // the records of its JSON documents, first the run
  JsonRecord list_entry{};           // an entry of its list's document
};

// A client of engine C with empty fields, for an engine row's `make`.
template <class C>
std::unique_ptr<BaseEngineClient> MakeClient() {
  return std::make_unique<C>();
}

namespace detail {

template <class R>
void addKeys(std::vector<std::string_view>& keys);

template <class C, class T>
void addKey(std::vector<std::string_view>& keys, const platform::FieldEntry<C, T>& entry) {
  keys.push_back(entry.key);
}
template <class B, bool Flat>
void addKey(std::vector<std::string_view>& keys, platform::EmbedEntry<B, Flat>) {
  addKeys<B>(keys);
}

template <class R>
void addKeys(std::vector<std::string_view>& keys) {
  std::apply([&](const auto&... entry) { (addKey(keys, entry), ...); }, R::Fields().entries);
}

}  // namespace detail

// The keys of a record's JSON form in the order of its field table, embedded blocks in place.
template <class R>
std::vector<std::string_view> RecordKeys() {
  std::vector<std::string_view> keys;
  detail::addKeys<R>(keys);
  return keys;
}

}  // namespace cli
