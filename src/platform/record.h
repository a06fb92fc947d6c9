// Service records described once, as field tables, and the one codec that walks those tables
// for all records: compact JSON writing, JSON reading (lenient keys, strict types) and the
// Go-style value text shown in logs and "result: " lines, with secrets masked.
#pragma once

#include <charconv>
#include <concepts>
#include <cstdint>
#include <exception>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/json.h"
#include "platform/strings.h"

namespace platform {

// Field flags; combine with |.
inline constexpr unsigned kPlain = 0;
inline constexpr unsigned kOmitEmpty = 1;  // left out of JSON when "", 0, false, absent or empty
inline constexpr unsigned kSecret = 2;     // shown as "******" in the value text

template <class C, class T>
struct FieldEntry {
  std::string_view key;
  T C::*member;
  unsigned flags;
};

// An embedded record (a public base) whose fields stand in place, at this position.
template <class B>
struct EmbedEntry {};

template <class Owner, class... Entries>
struct FieldTable {
  using Record = Owner;
  std::tuple<Entries...> entries;
};

template <class C, class T>
constexpr FieldEntry<C, T> Field(std::string_view key, T C::*member, unsigned flags = kPlain) {
  return {key, member, flags};
}

template <class B>
constexpr EmbedEntry<B> Embed() {
  return {};
}

namespace record_detail {
template <class Owner, class E>
struct EntryBelongs : std::false_type {};
template <class Owner, class C, class T>
struct EntryBelongs<Owner, FieldEntry<C, T>> : std::is_base_of<C, Owner> {};
template <class Owner, class B>
struct EntryBelongs<Owner, EmbedEntry<B>> : std::is_base_of<B, Owner> {};
}  // namespace record_detail

// A record's table, in field order: `static constexpr auto Fields() { return
// platform::Table<Self>(platform::Field("Key", &Self::Key), ...); }`.
template <class Owner, class... Entries>
constexpr FieldTable<Owner, Entries...> Table(Entries... entries) {
  static_assert((record_detail::EntryBelongs<Owner, Entries>::value && ...),
                "a table entry names a member or embedding of another record");
  return {{entries...}};
}

// A type with a table of its own; a derived struct without one is not taken for its base.
template <class R>
concept Record = requires {
  R::Fields();
}
&&requires { typename decltype(R::Fields())::Record; }
&&std::same_as<typename decltype(R::Fields())::Record, R>;

namespace record_detail {

using Json = nlohmann::ordered_json;

template <class R>
inline constexpr auto kEntries = R::Fields().entries;

template <class T>
inline constexpr bool kAlwaysFalse = false;

template <class T>
struct OptionalOf : std::false_type {};
template <class T>
struct OptionalOf<std::optional<T>> : std::true_type {};

template <class T>
struct VectorOf : std::false_type {};
template <class T, class A>
struct VectorOf<std::vector<T, A>> : std::true_type {};

template <class T>
struct StringMapOf : std::false_type {};
template <class V, class C, class A>
struct StringMapOf<std::map<std::string, V, C, A>> : std::true_type {};

template <class T>
concept Integer = std::integral<T> && !std::same_as<T, bool>;

template <Integer T>
void appendInt(std::string& out, T value) {
  char buf[24];
  auto result = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, result.ptr);
}

template <class T>
bool isEmpty(const T& value) {
  if constexpr (std::same_as<T, std::string>) {
    return value.empty();
  } else if constexpr (std::same_as<T, bool>) {
    return !value;
  } else if constexpr (Integer<T>) {
    return value == 0;
  } else if constexpr (OptionalOf<T>::value) {
    return !value || isEmpty(*value);
  } else if constexpr (VectorOf<T>::value || StringMapOf<T>::value) {
    return value.empty();
  } else {
    return false;  // a nested record is always written
  }
}

// ---- writing JSON ----

template <class T>
void appendJson(std::string& out, const T& value);

template <Record R>
void appendJsonFields(std::string& out, const R& record, bool& first);

template <class R, class B>
void appendJsonEntry(std::string& out, const R& record, EmbedEntry<B>, bool& first) {
  appendJsonFields(out, static_cast<const B&>(record), first);
}

template <class R, class C, class T>
void appendJsonEntry(std::string& out, const R& record, const FieldEntry<C, T>& entry,
                     bool& first) {
  const T& value = record.*entry.member;
  if ((entry.flags & kOmitEmpty) != 0 && isEmpty(value)) return;
  if (!first) out.push_back(',');
  first = false;
  AppendJsonQuoted(out, entry.key);
  out.push_back(':');
  appendJson(out, value);
}

template <Record R>
void appendJsonFields(std::string& out, const R& record, bool& first) {
  std::apply([&](const auto&... entry) { (appendJsonEntry(out, record, entry, first), ...); },
             kEntries<R>);
}

template <class T>
void appendJson(std::string& out, const T& value) {
  if constexpr (std::same_as<T, std::string>) {
    AppendJsonQuoted(out, value);
  } else if constexpr (std::same_as<T, bool>) {
    out.append(value ? "true" : "false");
  } else if constexpr (Integer<T>) {
    appendInt(out, value);
  } else if constexpr (OptionalOf<T>::value) {
    if (value) {
      appendJson(out, *value);
    } else {
      out.append("null");
    }
  } else if constexpr (VectorOf<T>::value) {
    out.push_back('[');
    bool first = true;
    for (const auto& item : value) {
      if (!first) out.push_back(',');
      first = false;
      appendJson(out, item);
    }
    out.push_back(']');
  } else if constexpr (StringMapOf<T>::value) {
    out.push_back('{');
    bool first = true;
    for (const auto& [key, item] : value) {
      if (!first) out.push_back(',');
      first = false;
      AppendJsonQuoted(out, key);
      out.push_back(':');
      appendJson(out, item);
    }
    out.push_back('}');
  } else if constexpr (Record<T>) {
    out.push_back('{');
    bool first = true;
    appendJsonFields(out, value, first);
    out.push_back('}');
  } else {
    static_assert(kAlwaysFalse<T>, "no JSON form for this type (a record needs its own table)");
  }
}

// ---- reading JSON ----

// The chain of keys leading to a value, for error texts; built only when one is needed.
struct PathFrame {
  const PathFrame* parent;
  std::string_view key;
};

// Parses exactly one complete JSON value; the parser's own message on failure.
Result<Json> ParseJsonDocument(std::string_view body);
Error TypeError(const Json& value, std::string_view type, const PathFrame* path);

template <class T>
std::string typeName() {
  if constexpr (std::same_as<T, std::string>) {
    return "string";
  } else if constexpr (std::same_as<T, bool>) {
    return "bool";
  } else if constexpr (std::same_as<T, std::int64_t>) {
    return "int64";
  } else if constexpr (OptionalOf<T>::value) {
    return typeName<typename T::value_type>();
  } else if constexpr (VectorOf<T>::value) {
    return "[]" + typeName<typename T::value_type>();
  } else if constexpr (StringMapOf<T>::value) {
    return "map[string]" + typeName<typename T::mapped_type>();
  } else {
    return "record";
  }
}

template <class T>
Status decodeValue(const Json& json, T& out, const PathFrame* path);

template <Record R, class Fn>
bool withField(R& record, std::string_view key, bool fold, Fn& fn);

template <class R, class B, class Fn>
bool matchEntry(R& record, EmbedEntry<B>, std::string_view key, bool fold, Fn& fn) {
  return withField(static_cast<B&>(record), key, fold, fn);
}

template <class R, class C, class T, class Fn>
bool matchEntry(R& record, const FieldEntry<C, T>& entry, std::string_view key, bool fold, Fn& fn) {
  if (fold ? !EqualFold(entry.key, key) : entry.key != key) return false;
  fn(record.*entry.member, entry.key);
  return true;
}

// Calls fn on the first field (embedded ones included) whose key matches; false when none.
template <Record R, class Fn>
bool withField(R& record, std::string_view key, bool fold, Fn& fn) {
  return std::apply(
      [&](const auto&... entry) { return (matchEntry(record, entry, key, fold, fn) || ...); },
      kEntries<R>);
}

template <Record R>
Status decodeFields(const Json& object, R& record, const PathFrame* path) {
  // Members in document order, so that of two spellings of one key the later one wins.
  for (auto it = object.begin(); it != object.end(); ++it) {
    Status status;
    auto fill = [&](auto& member, std::string_view field_key) {
      PathFrame frame{path, field_key};
      status = decodeValue(it.value(), member, &frame);
    };
    if (!withField(record, it.key(), false, fill)) withField(record, it.key(), true, fill);
    if (!status) return status;
  }
  return {};
}

template <class T>
Status decodeValue(const Json& json, T& out, const PathFrame* path) {
  if constexpr (OptionalOf<T>::value) {
    if (json.is_null()) {
      out.reset();
      return {};
    }
    using Inner = typename T::value_type;
    // Lists start afresh; a map keeps what an earlier spelling of its key put in it.
    Inner value = (StringMapOf<Inner>::value && out) ? std::move(*out) : Inner{};
    if (auto status = decodeValue(json, value, path); !status) return status;
    out = std::move(value);
    return {};
  } else {
    if (json.is_null()) {
      if constexpr (VectorOf<T>::value || StringMapOf<T>::value) out.clear();
      return {};
    }
    if constexpr (std::same_as<T, std::string>) {
      if (!json.is_string()) return std::unexpected(TypeError(json, "string", path));
      out = json.template get_ref<const std::string&>();
    } else if constexpr (std::same_as<T, bool>) {
      if (!json.is_boolean()) return std::unexpected(TypeError(json, "bool", path));
      out = json.template get<bool>();
    } else if constexpr (std::same_as<T, std::int64_t>) {
      if (json.is_number_unsigned()) {
        auto value = json.template get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
          return std::unexpected(TypeError(json, "int64", path));
        }
        out = static_cast<std::int64_t>(value);
      } else if (json.is_number_integer()) {
        out = json.template get<std::int64_t>();
      } else {
        return std::unexpected(TypeError(json, "int64", path));
      }
    } else if constexpr (VectorOf<T>::value) {
      if (!json.is_array()) return std::unexpected(TypeError(json, typeName<T>(), path));
      T items;
      items.reserve(json.size());
      for (const auto& element : json) {
        typename T::value_type item{};
        if (auto status = decodeValue(element, item, path); !status) return status;
        items.push_back(std::move(item));
      }
      out = std::move(items);
    } else if constexpr (StringMapOf<T>::value) {
      if (!json.is_object()) return std::unexpected(TypeError(json, typeName<T>(), path));
      for (auto it = json.begin(); it != json.end(); ++it) {
        typename T::mapped_type item{};
        if (auto status = decodeValue(it.value(), item, path); !status) return status;
        out.insert_or_assign(it.key(), std::move(item));
      }
    } else if constexpr (Record<T>) {
      if (!json.is_object()) return std::unexpected(TypeError(json, "record", path));
      return decodeFields(json, out, path);
    } else {
      static_assert(kAlwaysFalse<T>,
                    "no JSON reading for this type (a record needs its own table)");
    }
    return {};
  }
}

// ---- the Go-style value text ----

template <class T>
void appendGoText(std::string& out, const T& value);

template <Record R>
void appendGoFields(std::string& out, const R& record, bool& first);

template <class R, class B>
void appendGoEntry(std::string& out, const R& record, EmbedEntry<B>, bool& first) {
  if (!first) out.push_back(' ');
  first = false;
  appendGoText(out, static_cast<const B&>(record));
}

template <class R, class C, class T>
void appendGoEntry(std::string& out, const R& record, const FieldEntry<C, T>& entry, bool& first) {
  if (!first) out.push_back(' ');
  first = false;
  if constexpr (std::same_as<T, std::string>) {
    if ((entry.flags & kSecret) != 0) {
      out.append(Mask(record.*entry.member));
      return;
    }
  }
  appendGoText(out, record.*entry.member);
}

template <Record R>
void appendGoFields(std::string& out, const R& record, bool& first) {
  std::apply([&](const auto&... entry) { (appendGoEntry(out, record, entry, first), ...); },
             kEntries<R>);
}

template <class T>
void appendGoText(std::string& out, const T& value) {
  if constexpr (std::convertible_to<const T&, std::string_view>) {
    out.append(std::string_view(value));
  } else if constexpr (std::same_as<T, bool>) {
    out.append(value ? "true" : "false");
  } else if constexpr (Integer<T>) {
    appendInt(out, value);
  } else if constexpr (OptionalOf<T>::value) {
    using Inner = typename T::value_type;
    if (value) {
      appendGoText(out, *value);
    } else if constexpr (VectorOf<Inner>::value) {
      out.append("[]");
    } else if constexpr (StringMapOf<Inner>::value) {
      out.append("map[]");
    } else {
      out.append("<nil>");
    }
  } else if constexpr (VectorOf<T>::value) {
    out.push_back('[');
    bool first = true;
    for (const auto& item : value) {
      if (!first) out.push_back(' ');
      first = false;
      appendGoText(out, item);
    }
    out.push_back(']');
  } else if constexpr (StringMapOf<T>::value) {
    out.append("map[");
    bool first = true;
    for (const auto& [key, item] : value) {
      if (!first) out.push_back(' ');
      first = false;
      out.append(key);
      out.push_back(':');
      appendGoText(out, item);
    }
    out.push_back(']');
  } else if constexpr (Record<T>) {
    out.push_back('{');
    bool first = true;
    appendGoFields(out, value, first);
    out.push_back('}');
  } else {
    static_assert(kAlwaysFalse<T>, "no value text for this type (a record needs its own table)");
  }
}

}  // namespace record_detail

// Compact JSON: fields in table order, embedded fields in place, omitted-when-empty fields
// left out, absent lists and maps as null, map keys ascending, HTML-safe string escapes.
template <class T>
std::string ToJson(const T& value) {
  std::string out;
  record_detail::appendJson(out, value);
  return out;
}

// Reads one complete JSON object into the record. A key fills the field with exactly that key,
// else one equal to it without regard to case; unknown keys are ignored; null leaves strings,
// integers, booleans and records unchanged and makes lists and maps absent. A value of the
// wrong type fails the whole decoding, as does anything but one JSON object.
template <Record R>
Status FromJson(std::string_view body, R& out) {
  try {
    auto document = record_detail::ParseJsonDocument(body);
    if (!document) return std::unexpected(document.error());
    if (document->is_null()) return Fail("empty response body: null");
    return record_detail::decodeValue(*document, out, nullptr);
  } catch (const std::exception& e) {
    return Fail(std::string("json: ") + e.what());
  }
}

// The default value text: strings as they are, integers in decimal, lists in brackets and
// maps as map[k:v] in key order, records in braces (embedded and nested ones in braces of
// their own), secret fields as "******" (empty when empty).
template <class T>
std::string GoText(const T& value) {
  std::string out;
  record_detail::appendGoText(out, value);
  return out;
}

// The text of a record passed by reference.
template <Record R>
std::string GoTextRef(const R& record) {
  return "&" + GoText(record);
}

}  // namespace platform
