#include "platform/record.h"

#include <fmt/format.h>

namespace platform::record_detail {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool validUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = Utf8SequenceLength(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// The parser's message without its "[json.exception.parse_error.101] " tag.
std::string parserMessage(const std::exception& e) {
  std::string_view text = e.what();
  if (text.starts_with('[')) {
    if (auto end = text.find("] "); end != std::string_view::npos) text.remove_prefix(end + 2);
  }
  return "json: " + std::string(text);
}

std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::string:
      return "string";
    case Json::value_t::boolean:
      return "bool";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return "number " + value.dump();
    case Json::value_t::array:
      return "array";
    case Json::value_t::object:
      return "object";
    default:
      return value.type_name();
  }
}

}  // namespace

Result<Json> ParseJsonDocument(std::string_view body) {
  // The parser would skip a byte order mark, but it is no part of a JSON value.
  if (body.starts_with(kByteOrderMark)) {
    return Fail("json: invalid byte order mark before the value");
  }
  // The service may cut a multi-byte character short; such bytes read as U+FFFD, as in
  // the writer, instead of failing the whole answer.
  std::string repaired;
  if (!validUtf8(body)) {
    repaired = ToValidUtf8(body);
    body = repaired;
  }
  try {
    return Json::parse(body.begin(), body.end());
  } catch (const std::exception& e) {
    return Fail(parserMessage(e));
  }
}

Error TypeError(const Json& value, std::string_view type, const PathFrame* path) {
  std::string where;
  for (const PathFrame* frame = path; frame != nullptr; frame = frame->parent) {
    where.insert(0, frame->key);
    if (frame->parent != nullptr) where.insert(0, ".");
  }
  if (where.empty()) {
    return Error(fmt::format("json: cannot unmarshal {} into a {}", describe(value), type));
  }
  return Error(fmt::format("json: cannot unmarshal {} into field {} of type {}", describe(value),
                           where, type));
}

}  // namespace platform::record_detail
