#include "platform/record.h"

#include <new>

namespace platform::record_detail {

namespace {
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
}  // namespace

Status DecodeDocument(std::string_view body, void* record, const JsonField* fields,
                      std::size_t count) {
  if (body.starts_with(kByteOrderMark)) {
    return Fail("json: invalid byte order mark before the value");
  }
  try {
    JsonReader reader(body);
    if (reader.Peek() == JsonReader::Kind::kNull) {
      reader.ReadNull();
      if (auto status = reader.Finish(); !status) return status;
      // Callers go on with the record, so an answer that holds none cannot pass.
      return Fail("empty response body: null");
    }
    reader.ReadRecord(record, fields, count, nullptr);
    return reader.Finish();
  } catch (const std::bad_alloc&) {
    return Fail("json: out of memory");
  }
}

}  // namespace platform::record_detail
