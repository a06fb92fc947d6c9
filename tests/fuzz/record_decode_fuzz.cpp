// Feeds arbitrary bytes to the answer decoder. Besides not crashing, whatever decodes must write
// back to JSON that decodes to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "datas/datas.h"
#include "platform/record.h"

namespace {

template <class R>
void decodeAndReread(std::string_view body) {
  R first;
  if (!datas::Convert(body, first)) return;
  std::string written = platform::ToJson(first);
  R second;
  if (!datas::Convert(written, second) || platform::ToJson(second) != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the record, so one corpus covers lists, nested records and maps.
  std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
      decodeAndReread<datas::ListJobRunsResponse>(body);
      break;
    case 1:
      decodeAndReread<datas::GetJobRunResponse>(body);
      break;
    case 2:
      decodeAndReread<datas::DetailWorkspaceResponse>(body);
      break;
    default:
      decodeAndReread<datas::ListFlinkJobRsp>(body);
  }
  return 0;
}
