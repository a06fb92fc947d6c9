// A pull reader over one JSON text that decodes straight into records: no tree of the document,
// strings decoded leniently (bad UTF-8 and lone surrogate escapes as U+FFFD), numbers handed
// over as text, unread values checked and skipped without recursion, so any depth is safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace platform {

// The chain of field keys leading to a value, for error texts; built on the stack as the
// decoder descends and read only when an error is reported.
struct JsonPath {
  const JsonPath* parent;
  std::string_view key;
};

class JsonReader;

// One readable field of a record, with its embedded records' fields flattened in place.
// `read` decodes the next value into the field of the record `record` points to.
struct JsonField {
  std::string_view key;
  void (*read)(JsonReader& reader, void* record, const JsonPath* path) = nullptr;
};

class JsonReader {
 public:
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject, kInvalid };

  explicit JsonReader(std::string_view text) : text_(text) {}

  // The kind of the next value, after white space; kInvalid once the text is broken.
  Kind Peek();
  void ReadNull();

  // Field readers: null leaves the field as it is; any other wrong kind is a type error.
  void ReadString(std::string& out, const JsonPath* path);
  void ReadBool(bool& out, const JsonPath* path);
  // Accepts integers only: a fraction, an exponent or a value outside int64 is a type error.
  void ReadInt64(std::int64_t& out, const JsonPath* path);
  // The object's members fill the matching fields: a key matches a field's key exactly or,
  // failing that, without regard to ASCII case; unmatched members are checked and skipped.
  void ReadRecord(void* record, const JsonField* fields, std::size_t count, const JsonPath* path);

  // Containers read member by member: Begin* when Peek gave that kind, then Next* until false.
  // A member's key stays valid until the next read.
  void BeginObject();
  bool NextMember(std::string_view& key);
  void BeginArray();
  bool NextElement();

  // The number of elements of the array Peek just found, read ahead without consuming it, so
  // that a list of large records is allocated once.
  std::size_t CountElements();

  // Checks and passes over the next value, whatever it holds and however deep.
  void Skip();
  // Notes a value of the wrong kind for the field of the given type and skips it. Decoding
  // goes on so that a later syntax error still takes precedence; the first note is reported.
  void Mismatch(std::string_view type, const JsonPath* path);

  bool Broken() const { return broken_; }
  // How many bytes of the text have been read.
  std::size_t Position() const { return pos_; }
  // After the top-level value: only white space may follow. The syntax error, else the first
  // type error, else success.
  Status Finish();

 private:
  void fail(std::string message);
  void failAt(std::string_view context);
  // Inline: it runs before every token, and mostly finds none.
  void skipSpace() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                   text_[pos_] == '\n' || text_[pos_] == '\r')) {
      ++pos_;
    }
  }
  bool expect(char c, std::string_view context);
  void readLiteral(std::string_view word);
  std::string_view readNumber();
  bool readString(std::string& buffer, std::string_view& value);
  bool decodeEscape(std::string& out);
  bool decodeUnicodeEscape(std::string& out);
  bool passKey();
  bool skipPastValue();
  void passString();

  std::string_view text_;
  std::size_t pos_ = 0;
  bool first_ = false;  // the container just opened has had no member yet
  bool broken_ = false;
  Error syntax_error_;
  bool mismatched_ = false;
  Error type_error_;
  std::string key_buffer_;
  std::string skip_stack_;
};

}  // namespace platform
