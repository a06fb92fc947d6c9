#include "platform/json_reader.h"

#include <fmt/format.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/json.h"
#include "platform/strings.h"

namespace platform {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Bytes a string's fast path stops at: the closing quote, an escape, a control character
// and anything outside ASCII (checked as UTF-8 on the slower path).
constexpr auto kStringStops = [] {
  struct Table {
    bool stop[256] = {};
  } table;
  for (int c = 0; c < 0x20; ++c) table.stop[c] = true;
  for (int c = 0x80; c < 0x100; ++c) table.stop[c] = true;
  table.stop[static_cast<unsigned char>('"')] = true;
  table.stop[static_cast<unsigned char>('\\')] = true;
  return table;
}();

bool stopsString(char c) { return kStringStops.stop[static_cast<unsigned char>(c)]; }

// The first byte at or after `pos` that stops a string's fast path; most strings of an
// answer are plain ASCII and pass in a few steps.
std::size_t findStringStop(std::string_view text, std::size_t pos) {
#if defined(__SSE2__)
  // Sixteen bytes at a time where the machine has the instructions: most keys and values of
  // an answer then take one step. As signed bytes, those from 0x80 up are below 0x20 too.
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i space = _mm_set1_epi8(0x20);
  for (; pos + 16 <= text.size(); pos += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + pos));
    const __m128i stops =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                     _mm_cmplt_epi8(bytes, space));
    if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(stops)); mask != 0) {
      return pos + static_cast<std::size_t>(std::countr_zero(mask));
    }
  }
#endif
  while (pos < text.size() && !stopsString(text[pos])) ++pos;
  return pos;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four hex digits at text[at..at+4) as a UTF-16 code unit, or -1.
int hex4(std::string_view text, std::size_t at) {
  if (at + 4 > text.size()) return -1;
  int value = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    int digit = hexValue(text[i]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

void appendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string quoteChar(char c) {
  auto u = static_cast<unsigned char>(c);
  switch (c) {
    case '\'':
      return R"('\'')";
    case '\n':
      return R"('\n')";
    case '\r':
      return R"('\r')";
    case '\t':
      return R"('\t')";
    default:
      if (u < 0x20 || u >= 0x7F) return fmt::format("'\\x{:02x}'", u);
      return std::string{'\'', c, '\''};
  }
}

// A number as error texts show it: integers as written, others in their shortest form.
std::string describeNumber(std::string_view text) {
  if (text.find_first_of(".eE") == std::string_view::npos) return "number " + std::string(text);
  double value = 0;
  auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
  if (parsed.ec != std::errc() || !std::isfinite(value)) return "number " + std::string(text);
  char buffer[32];
  auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string shown(buffer, written.ptr);
  if (shown.find_first_of(".e") == std::string::npos) shown += ".0";
  return "number " + shown;
}

bool equalFoldAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x == y) continue;
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

void JsonReader::fail(std::string message) {
  if (broken_) return;
  broken_ = true;
  syntax_error_ = Error(std::move(message));
}

void JsonReader::failAt(std::string_view context) {
  if (pos_ >= text_.size()) {
    fail("json: unexpected end of JSON input");
  } else {
    fail(fmt::format("json: invalid character {} {}", quoteChar(text_[pos_]), context));
  }
}

bool JsonReader::expect(char c, std::string_view context) {
  skipSpace();
  if (pos_ < text_.size() && text_[pos_] == c) {
    ++pos_;
    return true;
  }
  failAt(context);
  return false;
}

JsonReader::Kind JsonReader::Peek() {
  if (broken_) return Kind::kInvalid;
  skipSpace();
  if (pos_ < text_.size()) {
    switch (text_[pos_]) {
      case '{':
        return Kind::kObject;
      case '[':
        return Kind::kArray;
      case '"':
        return Kind::kString;
      case 't':
      case 'f':
        return Kind::kBool;
      case 'n':
        return Kind::kNull;
      default:
        if (text_[pos_] == '-' || isDigit(text_[pos_])) return Kind::kNumber;
    }
  }
  failAt("looking for beginning of value");
  return Kind::kInvalid;
}

void JsonReader::readLiteral(std::string_view word) {
  for (std::size_t i = 0; i < word.size(); ++i, ++pos_) {
    if (pos_ >= text_.size() || text_[pos_] != word[i]) {
      failAt(fmt::format("in literal {} (expecting '{}')", word, word[i]));
      return;
    }
  }
}

void JsonReader::ReadNull() { readLiteral("null"); }

std::string_view JsonReader::readNumber() {
  std::size_t start = pos_;
  auto digits = [&] {
    while (pos_ < text_.size() && isDigit(text_[pos_])) ++pos_;
  };
  if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
  if (pos_ < text_.size() && text_[pos_] == '0') {
    ++pos_;
  } else if (pos_ < text_.size() && isDigit(text_[pos_])) {
    digits();
  } else {
    failAt("in numeric literal");
    return {};
  }
  if (pos_ < text_.size() && text_[pos_] == '.') {
    ++pos_;
    if (pos_ >= text_.size() || !isDigit(text_[pos_])) {
      failAt("after decimal point in numeric literal");
      return {};
    }
    digits();
  }
  if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    ++pos_;
    if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
    if (pos_ >= text_.size() || !isDigit(text_[pos_])) {
      failAt("in exponent of numeric literal");
      return {};
    }
    digits();
  }
  return text_.substr(start, pos_ - start);
}

// The character a one-letter escape stands for; 0 for any other letter.
static char simpleEscape(char c) {
  switch (c) {
    case '"':
    case '\\':
    case '/':
      return c;
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    default:
      return 0;
  }
}

// After a backslash: appends what the escape stands for; false on a malformed escape.
bool JsonReader::decodeEscape(std::string& out) {
  if (pos_ >= text_.size()) {
    failAt("");
    return false;
  }
  char c = text_[pos_++];
  if (char plain = simpleEscape(c)) {
    out.push_back(plain);
    return true;
  }
  if (c != 'u') {
    --pos_;
    failAt("in string escape code");
    return false;
  }
  return decodeUnicodeEscape(out);
}

// After "\u": the character of four hexadecimal digits, or of a surrogate pair.
bool JsonReader::decodeUnicodeEscape(std::string& out) {
  int unit = hex4(text_, pos_);
  if (unit < 0) {
    while (pos_ < text_.size() && hexValue(text_[pos_]) >= 0) ++pos_;
    failAt("in \\u hexadecimal character escape");
    return false;
  }
  pos_ += 4;
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    // Only a high surrogate directly followed by a low one is a character; anything else
    // (a message cut inside a pair, a reversed pair) reads as U+FFFD and the next escape
    // is read on its own.
    if (pos_ + 1 < text_.size() && text_[pos_] == '\\' && text_[pos_ + 1] == 'u') {
      int low = hex4(text_, pos_ + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        pos_ += 6;
        appendUtf8(out, 0x10000 + ((static_cast<std::uint32_t>(unit) - 0xD800) << 10) +
                            (static_cast<std::uint32_t>(low) - 0xDC00));
        return true;
      }
    }
    out.append(kReplacement);
  } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
    out.append(kReplacement);
  } else {
    appendUtf8(out, static_cast<std::uint32_t>(unit));
  }
  return true;
}

// Reads the string at pos_. Text without escapes or bad UTF-8 is handed back as a view of the
// input; otherwise it is decoded into buffer and value views that.
bool JsonReader::readString(std::string& buffer, std::string_view& value) {
  std::size_t start = ++pos_;  // past the opening quote
  for (;;) {
    pos_ = findStringStop(text_, pos_);
    if (pos_ >= text_.size()) {
      failAt("");
      return false;
    }
    char c = text_[pos_];
    if (c == '"') {
      value = text_.substr(start, pos_ - start);
      ++pos_;
      return true;
    }
    if (static_cast<unsigned char>(c) < 0x80) break;  // an escape or a control character
    std::size_t n = Utf8SequenceLength(text_, pos_);
    if (n == 0) break;
    pos_ += n;
  }
  buffer.assign(text_.substr(start, pos_ - start));
  for (;;) {
    if (pos_ >= text_.size()) {
      failAt("");
      return false;
    }
    auto c = static_cast<unsigned char>(text_[pos_]);
    if (c == '"') {
      ++pos_;
      value = buffer;
      return true;
    }
    if (c == '\\') {
      ++pos_;
      if (!decodeEscape(buffer)) return false;
    } else if (c < 0x20) {
      failAt("in string literal");
      return false;
    } else if (c < 0x80) {
      buffer.push_back(static_cast<char>(c));
      ++pos_;
    } else if (std::size_t n = Utf8SequenceLength(text_, pos_); n == 0) {
      buffer.append(kReplacement);
      ++pos_;
    } else {
      buffer.append(text_.substr(pos_, n));
      pos_ += n;
    }
  }
}

// Checks a string at pos_ without decoding it.
void JsonReader::passString() {
  ++pos_;
  for (;;) {
    pos_ = findStringStop(text_, pos_);
    if (pos_ >= text_.size()) {
      failAt("");
      return;
    }
    auto c = static_cast<unsigned char>(text_[pos_]);
    if (c == '"') {
      ++pos_;
      return;
    }
    if (c >= 0x80) {
      ++pos_;  // any byte is acceptable here: it would read as itself or as U+FFFD
    } else if (c == '\\') {
      ++pos_;
      if (pos_ < text_.size() && text_[pos_] == 'u') {
        if (hex4(text_, pos_ + 1) < 0) {
          ++pos_;
          while (pos_ < text_.size() && hexValue(text_[pos_]) >= 0) ++pos_;
          failAt("in \\u hexadecimal character escape");
          return;
        }
        pos_ += 5;
      } else if (pos_ < text_.size() &&
                 std::string_view("\"\\/bfnrt").find(text_[pos_]) != std::string_view::npos) {
        ++pos_;
      } else {
        failAt("in string escape code");
        return;
      }
    } else {
      failAt("in string literal");
      return;
    }
  }
}

void JsonReader::ReadString(std::string& out, const JsonPath* path) {
  switch (Peek()) {
    case Kind::kString: {
      std::string_view value;
      // Decoding into out itself saves a copy when the text needs decoding.
      if (readString(out, value) && value.data() != out.data()) AssignText(out, value);
      return;
    }
    case Kind::kNull:
      ReadNull();
      return;
    default:
      Mismatch("string", path);
  }
}

void JsonReader::ReadBool(bool& out, const JsonPath* path) {
  switch (Peek()) {
    case Kind::kBool:
      if (text_[pos_] == 't') {
        readLiteral("true");
        out = true;
      } else {
        readLiteral("false");
        out = false;
      }
      return;
    case Kind::kNull:
      ReadNull();
      return;
    default:
      Mismatch("bool", path);
  }
}

void JsonReader::ReadInt64(std::int64_t& out, const JsonPath* path) {
  switch (Peek()) {
    case Kind::kNumber:
      break;
    case Kind::kNull:
      ReadNull();
      return;
    default:
      Mismatch("int64", path);
      return;
  }
  std::size_t start = pos_;
  std::string_view number = readNumber();
  if (broken_) return;
  std::int64_t value = 0;
  auto parsed = std::from_chars(number.data(), number.data() + number.size(), value);
  if (parsed.ec == std::errc() && parsed.ptr == number.data() + number.size()) {
    out = value;
    return;
  }
  pos_ = start;  // a fraction, an exponent or out of range: report it as it is written
  Mismatch("int64", path);
}

void JsonReader::ReadRecord(void* record, const JsonField* fields, std::size_t count,
                            const JsonPath* path) {
  switch (Peek()) {
    case Kind::kObject:
      break;
    case Kind::kNull:
      ReadNull();
      return;
    default:
      Mismatch("record", path);
      return;
  }
  BeginObject();
  // Answers usually list their keys in field order: try the field after the last match first.
  std::size_t next = 0;
  std::string_view key;
  while (NextMember(key)) {
    const JsonField* field = nullptr;
    auto same = [&](std::string_view field_key) { return field_key == key; };
    if (next < count && same(fields[next].key)) {
      field = &fields[next];
    } else {
      for (std::size_t i = 0; i < count && field == nullptr; ++i) {
        if (same(fields[i].key)) field = &fields[i];
      }
      for (std::size_t i = 0; i < count && field == nullptr; ++i) {
        if (equalFoldAscii(fields[i].key, key)) field = &fields[i];
      }
    }
    if (field == nullptr) {
      Skip();
      continue;
    }
    next = static_cast<std::size_t>(field - fields) + 1;
    JsonPath frame{path, field->key};
    field->read(*this, record, &frame);
  }
}

void JsonReader::BeginObject() {
  ++pos_;
  first_ = true;
}

bool JsonReader::NextMember(std::string_view& key) {
  if (broken_) return false;
  skipSpace();
  if (pos_ < text_.size() && text_[pos_] == '}') {
    ++pos_;
    first_ = false;
    return false;
  }
  if (!first_ && !expect(',', "after object key:value pair")) return false;
  first_ = false;
  skipSpace();
  if (pos_ >= text_.size() || text_[pos_] != '"') {
    failAt("looking for beginning of object key string");
    return false;
  }
  if (!readString(key_buffer_, key)) return false;
  return expect(':', "after object key");
}

void JsonReader::BeginArray() {
  ++pos_;
  first_ = true;
}

bool JsonReader::NextElement() {
  if (broken_) return false;
  skipSpace();
  if (pos_ < text_.size() && text_[pos_] == ']') {
    ++pos_;
    first_ = false;
    return false;
  }
  if (!first_ && !expect(',', "after array element")) return false;
  first_ = false;
  return true;
}

std::size_t JsonReader::CountElements() {
  std::size_t start = pos_;
  std::size_t count = 0;
  BeginArray();
  while (NextElement()) {
    Skip();
    ++count;
  }
  // A broken text stays broken: the reading proper stops at once.
  if (!broken_) pos_ = start;
  return count;
}

void JsonReader::Skip() {
  // One byte per open container instead of one stack frame: nesting is bounded by the text.
  skip_stack_.clear();
  for (;;) {
    // A value.
    switch (Peek()) {
      case Kind::kInvalid:
        return;
      case Kind::kNull:
        readLiteral("null");
        break;
      case Kind::kBool:
        readLiteral(text_[pos_] == 't' ? "true" : "false");
        break;
      case Kind::kNumber:
        readNumber();
        break;
      case Kind::kString:
        passString();
        break;
      case Kind::kArray:
        ++pos_;
        skipSpace();
        if (pos_ < text_.size() && text_[pos_] == ']') {
          ++pos_;
          break;
        }
        skip_stack_.push_back('[');
        continue;
      case Kind::kObject:
        ++pos_;
        skipSpace();
        if (pos_ < text_.size() && text_[pos_] == '}') {
          ++pos_;
          break;
        }
        skip_stack_.push_back('{');
        if (!passKey()) return;
        continue;
    }
    if (broken_ || !skipPastValue()) return;
  }
}

// An object's key and its colon; false when either is missing.
bool JsonReader::passKey() {
  if (pos_ >= text_.size() || text_[pos_] != '"') {
    failAt("looking for beginning of object key string");
    return false;
  }
  passString();
  return !broken_ && expect(':', "after object key");
}

// After a value within the containers being skipped: closes containers until one goes on
// with another element or member; false when none does (all closed, or the text broken).
bool JsonReader::skipPastValue() {
  while (!skip_stack_.empty()) {
    skipSpace();
    char open = skip_stack_.back();
    char close = open == '{' ? '}' : ']';
    if (pos_ < text_.size() && text_[pos_] == close) {
      ++pos_;
      skip_stack_.pop_back();
    } else if (pos_ < text_.size() && text_[pos_] == ',') {
      ++pos_;
      if (open != '{') return true;
      skipSpace();
      return passKey();
    } else {
      failAt(open == '{' ? "after object key:value pair" : "after array element");
      return false;
    }
  }
  return false;
}

void JsonReader::Mismatch(std::string_view type, const JsonPath* path) {
  Kind kind = Peek();
  if (kind == Kind::kInvalid) return;
  std::string what;
  switch (kind) {
    case Kind::kNumber: {
      std::string_view number = readNumber();
      if (broken_) return;
      what = describeNumber(number);
      break;
    }
    case Kind::kString:
      what = "string";
      break;
    case Kind::kBool:
      what = "bool";
      break;
    case Kind::kArray:
      what = "array";
      break;
    case Kind::kObject:
      what = "object";
      break;
    default:
      what = "null";
  }
  if (kind != Kind::kNumber) Skip();
  if (mismatched_) return;
  mismatched_ = true;
  std::string where;
  for (const JsonPath* frame = path; frame != nullptr; frame = frame->parent) {
    where.insert(0, frame->key);
    if (frame->parent != nullptr) where.insert(0, ".");
  }
  if (where.empty()) {
    type_error_ = Error(fmt::format("json: cannot unmarshal {} into a {}", what, type));
  } else {
    type_error_ =
        Error(fmt::format("json: cannot unmarshal {} into field {} of type {}", what, where, type));
  }
}

Status JsonReader::Finish() {
  if (!broken_) {
    skipSpace();
    if (pos_ < text_.size()) failAt("after top-level value");
  }
  if (broken_) return std::unexpected(syntax_error_);
  if (mismatched_) return std::unexpected(type_error_);
  return {};
}

}  // namespace platform
