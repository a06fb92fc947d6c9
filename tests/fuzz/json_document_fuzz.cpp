// Feeds arbitrary text to the JSON document writer. The first byte sets the size of the
// pieces the writer hands on (1 to 64 bytes, so that cuts fall everywhere); the rest is a
// string value, and, when it decodes as a run's record, a record too.
//
// Besides not crashing: however the pieces fall, a string comes out as its one literal; masked
// as it is written, it comes out as the literal of the text masked whole; and a record masked
// as it is written is the masked text of the record, and reads back as a record; masked also
// by the echo masker of a run's document (settings and arguments), it still reads back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "datas/spark.h"
#include "platform/json.h"
#include "platform/json_out.h"
#include "platform/mask_body.h"
#include "platform/record.h"
#include "utils/client.h"

namespace {

std::string written(std::size_t piece, bool mask, auto write) {
  std::string all;
  platform::JsonOut out(
      [&](std::string_view bytes) {
        all.append(bytes);
        return true;
      },
      mask, piece);
  write(out);
  if (!out.Flush()) std::abort();
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + (data[0] & 0x3f);
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  auto plain = written(piece, false, [&](platform::JsonOut& out) { out.String(text); });
  if (plain != platform::JsonQuote(text)) std::abort();
  auto masked = written(piece, true, [&](platform::JsonOut& out) { out.String(text); });
  if (masked != platform::JsonQuote(platform::MaskBodySecrets(text))) std::abort();

  datas::GetJobRunResponse answer;
  if (!platform::FromJson(text, answer)) return 0;
  auto record =
      written(piece, true, [&](platform::JsonOut& out) { platform::WriteJson(out, answer); });
  if (record != platform::MaskBodySecrets(platform::ToJson(answer))) std::abort();
  datas::GetJobRunResponse back;
  if (!platform::FromJson(record, back)) std::abort();
  auto echoed = written(piece, true, [&](platform::JsonOut& out) {
    out.SetMasker(utils::EchoedSecretsMasker());
    platform::WriteJson(out, answer);
  });
  if (!platform::FromJson(echoed, back)) std::abort();
  return 0;
}
