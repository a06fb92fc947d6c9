// Service records described once, as field tables, and the one codec that walks those tables
// for all records: compact JSON writing, JSON reading (lenient keys, strict types) and the
// Go-style value text shown in logs and "result: " lines, with secrets masked.
#pragma once

#include <array>
#include <charconv>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/json.h"
#include "platform/json_out.h"
#include "platform/json_reader.h"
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

// An embedded record (a public base) whose fields stand in place, at this position, in the
// JSON forms. In the Go text form an embedded record is one nested value, unless it is
// Flat: a block of fields several records share, written as if each record spelled it out.
template <class B, bool Flat = false>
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
template <class B>
constexpr EmbedEntry<B, true> EmbedFlat() {
  return {};
}

// A list field that is read rather than kept: each element is decoded into a fresh T and
// handed to `element`, so a long list never has all its records in memory at once. `start` is
// called whenever the key's value begins (an array or null): a later spelling of the key
// replaces what an earlier one gave, as it does for a kept list. Only for reading.
// `end` says, during either call, how many bytes of the text have been read.
template <class T>
struct Streamed {
  using value_type = T;
  std::function<void()> start;
  std::function<void(const T&)> element;
  std::size_t end = 0;
};

namespace record_detail {
template <class Owner, class E>
struct EntryBelongs : std::false_type {};
template <class Owner, class C, class T>
struct EntryBelongs<Owner, FieldEntry<C, T>> : std::is_base_of<C, Owner> {};
template <class Owner, class B, bool Flat>
struct EntryBelongs<Owner, EmbedEntry<B, Flat>> : std::is_base_of<B, Owner> {};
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
struct StreamedOf : std::false_type {};
template <class T>
struct StreamedOf<Streamed<T>> : std::true_type {};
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
void appendJson(JsonOut& out, const T& value);

template <Record R>
void appendJsonFields(JsonOut& out, const R& record, bool& first);

template <class R, class B, bool Flat>
void appendJsonEntry(JsonOut& out, const R& record, EmbedEntry<B, Flat>, bool& first) {
  appendJsonFields(out, static_cast<const B&>(record), first);
}

template <class R, class C, class T>
void appendJsonEntry(JsonOut& out, const R& record, const FieldEntry<C, T>& entry, bool& first) {
  const T& value = record.*entry.member;
  if ((entry.flags & kOmitEmpty) != 0 && isEmpty(value)) return;
  if (!first) out.Raw(',');
  first = false;
  out.Key(entry.key);
  appendJson(out, value);
}

template <Record R>
void appendJsonFields(JsonOut& out, const R& record, bool& first) {
  std::apply([&](const auto&... entry) { (appendJsonEntry(out, record, entry, first), ...); },
             kEntries<R>);
}

template <class T>
void appendJson(JsonOut& out, const T& value) {
  if constexpr (std::same_as<T, std::string>) {
    out.String(value);
  } else if constexpr (std::same_as<T, bool>) {
    out.Raw(value ? "true" : "false");
  } else if constexpr (Integer<T>) {
    std::string digits;
    appendInt(digits, value);
    out.Raw(digits);
  } else if constexpr (OptionalOf<T>::value) {
    if (value) {
      appendJson(out, *value);
    } else {
      out.Raw("null");
    }
  } else if constexpr (VectorOf<T>::value) {
    out.Raw('[');
    bool first = true;
    for (const auto& item : value) {
      if (!first) out.Raw(',');
      first = false;
      appendJson(out, item);
    }
    out.Raw(']');
  } else if constexpr (StringMapOf<T>::value) {
    out.Raw('{');
    bool first = true;
    for (const auto& [key, item] : value) {
      if (!first) out.Raw(',');
      first = false;
      out.Key(key);
      appendJson(out, item);
    }
    out.Raw('}');
  } else if constexpr (Record<T>) {
    out.Raw('{');
    bool first = true;
    appendJsonFields(out, value, first);
    out.Raw('}');
  } else {
    static_assert(kAlwaysFalse<T>, "no JSON form for this type (a record needs its own table)");
  }
}

// ---- reading JSON ----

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
  } else if constexpr (VectorOf<T>::value || StreamedOf<T>::value) {
    return "[]" + typeName<typename T::value_type>();
  } else if constexpr (StringMapOf<T>::value) {
    return "map[string]" + typeName<typename T::mapped_type>();
  } else {
    return "record";
  }
}

template <class T>
void decodeValue(JsonReader& reader, T& out, const JsonPath* path);

// Each record's readable fields as one flat array, embedded records' fields in place, built
// at compile time; the reader walks it without knowing the record's type.
template <class E>
struct EmbeddedBase {
  using type = void;
};
template <class B, bool Flat>
struct EmbeddedBase<EmbedEntry<B, Flat>> {
  using type = B;
};

template <class R>
using EntriesOf = std::remove_cvref_t<decltype(kEntries<R>)>;

template <class R>
constexpr std::size_t fieldCount();

template <class R, std::size_t I>
constexpr std::size_t entryFieldCount() {
  using Base = typename EmbeddedBase<std::tuple_element_t<I, EntriesOf<R>>>::type;
  if constexpr (std::is_void_v<Base>) {
    return 1;
  } else {
    return fieldCount<Base>();
  }
}

template <class R>
constexpr std::size_t fieldCount() {
  return []<std::size_t... I>(std::index_sequence<I...>) {
    return (std::size_t{0} + ... + entryFieldCount<R, I>());
  }
  (std::make_index_sequence<std::tuple_size_v<EntriesOf<R>>>{});
}

template <class Top, class Owner, std::size_t I>
void readField(JsonReader& reader, void* record, const JsonPath* path) {
  Owner& owner = *static_cast<Top*>(record);
  decodeValue(reader, owner.*(std::get<I>(kEntries<Owner>).member), path);
}

template <class Top, class Owner>
constexpr void collectFields(JsonField* out, std::size_t& n);

template <class Top, class Owner, std::size_t I>
constexpr void collectField(JsonField* out, std::size_t& n) {
  using Base = typename EmbeddedBase<std::tuple_element_t<I, EntriesOf<Owner>>>::type;
  if constexpr (std::is_void_v<Base>) {
    out[n++] = JsonField{std::get<I>(kEntries<Owner>).key, &readField<Top, Owner, I>};
  } else {
    collectFields<Top, Base>(out, n);
  }
}

template <class Top, class Owner>
constexpr void collectFields(JsonField* out, std::size_t& n) {
  [&]<std::size_t... I>(std::index_sequence<I...>) { (collectField<Top, Owner, I>(out, n), ...); }
  (std::make_index_sequence<std::tuple_size_v<EntriesOf<Owner>>>{});
}

template <std::size_t N>
constexpr bool keysUnique(const std::array<JsonField, N>& fields) {
  for (std::size_t i = 0; i < N; ++i) {
    for (std::size_t j = i + 1; j < N; ++j) {
      if (fields[i].key == fields[j].key) return false;
    }
  }
  return true;
}

template <Record R>
inline constexpr auto kReadFields = [] {
  std::array<JsonField, fieldCount<R>()> fields{};
  std::size_t n = 0;
  collectFields<R, R>(fields.data(), n);
  return fields;
}();

// A JSON list into a vector; null empties it.
template <class T>
void decodeList(JsonReader& reader, T& out, const JsonPath* path) {
  using Kind = JsonReader::Kind;
  switch (reader.Peek()) {
    case Kind::kNull:
      reader.ReadNull();
      out.clear();
      return;
    case Kind::kArray:
      out.clear();
      if constexpr (Record<typename T::value_type>) out.reserve(reader.CountElements());
      reader.BeginArray();
      while (reader.NextElement()) {
        out.emplace_back();
        decodeValue(reader, out.back(), path);
      }
      return;
    default:
      reader.Mismatch(typeName<T>(), path);
  }
}

// A JSON list handed over one element at a time, none of them kept.
template <class T>
void decodeStreamed(JsonReader& reader, T& out, const JsonPath* path) {
  using Kind = JsonReader::Kind;
  switch (reader.Peek()) {
    case Kind::kNull:
      reader.ReadNull();
      out.end = reader.Position();
      if (out.start) out.start();
      return;
    case Kind::kArray: {
      out.end = reader.Position();
      if (out.start) out.start();
      reader.BeginArray();
      using Item = typename T::value_type;
      // Each element starts from a fresh record, assigned over the last one so that its
      // strings keep their room: a long list then allocates for its first elements only.
      static const Item kFresh{};
      Item item{};
      while (reader.NextElement()) {
        item = kFresh;
        decodeValue(reader, item, path);
        if (reader.Broken()) return;
        out.end = reader.Position();
        if (out.element) out.element(item);
      }
      return;
    }
    default:
      reader.Mismatch(typeName<T>(), path);
  }
}

// A JSON object into a map from its keys; a key given twice keeps its last value.
template <class T>
void decodeMap(JsonReader& reader, T& out, const JsonPath* path) {
  using Kind = JsonReader::Kind;
  switch (reader.Peek()) {
    case Kind::kNull:
      reader.ReadNull();
      out.clear();
      return;
    case Kind::kObject: {
      reader.BeginObject();
      std::string_view key;
      while (reader.NextMember(key)) {
        std::string name(key);
        typename T::mapped_type item{};
        decodeValue(reader, item, path);
        out.insert_or_assign(std::move(name), std::move(item));
      }
      return;
    }
    default:
      reader.Mismatch(typeName<T>(), path);
  }
}

template <class T>
void decodeValue(JsonReader& reader, T& out, const JsonPath* path) {
  if constexpr (std::same_as<T, std::string>) {
    reader.ReadString(out, path);
  } else if constexpr (std::same_as<T, bool>) {
    reader.ReadBool(out, path);
  } else if constexpr (std::same_as<T, std::int64_t>) {
    reader.ReadInt64(out, path);
  } else if constexpr (OptionalOf<T>::value) {
    if (reader.Peek() == JsonReader::Kind::kNull) {
      reader.ReadNull();
      out.reset();
      return;
    }
    using Inner = typename T::value_type;
    // Lists start afresh; a map keeps what an earlier spelling of its key put in it.
    Inner value = (StringMapOf<Inner>::value && out) ? std::move(*out) : Inner{};
    decodeValue(reader, value, path);
    out = std::move(value);
  } else if constexpr (VectorOf<T>::value) {
    decodeList(reader, out, path);
  } else if constexpr (StreamedOf<T>::value) {
    decodeStreamed(reader, out, path);
  } else if constexpr (StringMapOf<T>::value) {
    decodeMap(reader, out, path);
  } else if constexpr (Record<T>) {
    static_assert(keysUnique(kReadFields<T>), "two fields of a record share one JSON key");
    reader.ReadRecord(&out, kReadFields<T>.data(), kReadFields<T>.size(), path);
  } else {
    static_assert(kAlwaysFalse<T>, "no JSON reading for this type (a record needs its own table)");
  }
}

// Decodes one whole JSON text into a record through its flat field array.
Status DecodeDocument(std::string_view body, void* record, const JsonField* fields,
                      std::size_t count);

// ---- the Go-style value text ----

// How a string value is shown: as it is, or through a function that cuts and masks it.
using ShownText = std::string (*)(std::string_view);

template <class T>
void appendGoText(std::string& out, const T& value, ShownText shown = nullptr);

template <Record R>
void appendGoFields(std::string& out, const R& record, bool& first, ShownText shown);

template <class R, class B, bool Flat>
void appendGoEntry(std::string& out, const R& record, EmbedEntry<B, Flat>, bool& first,
                   ShownText shown) {
  if constexpr (Flat) {
    appendGoFields(out, static_cast<const B&>(record), first, shown);
  } else {
    if (!first) out.push_back(' ');
    first = false;
    appendGoText(out, static_cast<const B&>(record), shown);
  }
}

template <class R, class C, class T>
void appendGoEntry(std::string& out, const R& record, const FieldEntry<C, T>& entry, bool& first,
                   ShownText shown) {
  if (!first) out.push_back(' ');
  first = false;
  if constexpr (std::same_as<T, std::string>) {
    if ((entry.flags & kSecret) != 0) {
      out.append(Mask(record.*entry.member));
      return;
    }
  }
  appendGoText(out, record.*entry.member, shown);
}

template <Record R>
void appendGoFields(std::string& out, const R& record, bool& first, ShownText shown) {
  std::apply([&](const auto&... entry) { (appendGoEntry(out, record, entry, first, shown), ...); },
             kEntries<R>);
}

template <class T>
void appendGoText(std::string& out, const T& value, ShownText shown) {
  if constexpr (std::convertible_to<const T&, std::string_view>) {
    if (shown != nullptr) {
      out.append(shown(std::string_view(value)));
    } else {
      out.append(std::string_view(value));
    }
  } else if constexpr (std::same_as<T, bool>) {
    out.append(value ? "true" : "false");
  } else if constexpr (Integer<T>) {
    appendInt(out, value);
  } else if constexpr (OptionalOf<T>::value) {
    using Inner = typename T::value_type;
    if (value) {
      appendGoText(out, *value, shown);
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
      appendGoText(out, item, shown);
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
      appendGoText(out, item, shown);
    }
    out.push_back(']');
  } else if constexpr (Record<T>) {
    out.push_back('{');
    bool first = true;
    appendGoFields(out, value, first, shown);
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
  JsonOut out;
  record_detail::appendJson(out, value);
  return std::move(out.Text());
}

// The same JSON written to `out` as it goes (masked when `out` masks).
template <class T>
void WriteJson(JsonOut& out, const T& value) {
  record_detail::appendJson(out, value);
}

// Reads one complete JSON object into the record, straight from the text. A key fills the
// field with exactly that key, else one equal to it without regard to case, and of two members
// for one field the later wins; unknown keys are ignored whatever they hold; null leaves
// strings, integers, booleans and records unchanged and makes lists and maps absent. Bad UTF-8
// and lone surrogate escapes read as U+FFFD. A value of the wrong type fails the whole
// decoding, as does anything but one JSON object.
template <Record R>
Status FromJson(std::string_view body, R& out) {
  constexpr const auto& fields = record_detail::kReadFields<R>;
  return record_detail::DecodeDocument(body, &out, fields.data(), fields.size());
}

// The default value text: strings as they are, integers in decimal, lists in brackets and
// maps as map[k:v] in key order, records in braces (embedded and nested ones in braces of
// their own), secret fields as "******" (empty when empty).
// With `shown`, each string value (map keys aside) is written as `shown` makes it: cut and
// masked, for a record from the service.
template <class T>
std::string GoText(const T& value, record_detail::ShownText shown = nullptr) {
  std::string out;
  record_detail::appendGoText(out, value, shown);
  return out;
}

// The text of a record passed by reference.
template <Record R>
std::string GoTextRef(const R& record, record_detail::ShownText shown = nullptr) {
  return "&" + GoText(record, shown);
}

}  // namespace platform
