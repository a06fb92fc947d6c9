// What the client shows and logs of the texts it sends and receives: the values of secrets
// masked, and an answer too long to show cut short.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "datas/common.h"
#include "platform/json_out.h"
#include "platform/record.h"

namespace utils {

// The most of an answer an error shows or logs: an error page of hundreds of megabytes
// would flood the terminal and rotate the whole log history away.
inline constexpr std::size_t kMaxShownBodyBytes = 64 * 1024;
// The answer as errors show it: secret values masked, and cut to kMaxShownBodyBytes with a
// note of how many bytes were left out.
std::string ShownBody(std::string_view body);

// The record as JSON with the values of secret keys masked.
std::string MaskedJsonText(std::string json);
template <class R>
std::string MaskedJson(const R& record) {
  return MaskedJsonText(platform::ToJson(record));
}

// A request body as it may be shown: the values of secret keys, of settings whose key names a
// secret and of an application's secret arguments masked.
std::string MaskedRequestBody(std::string_view body);

// The same masking for a document written as it goes: each string as the writer meets it.
platform::JsonOut::Masker EchoedSecretsMasker();

// A record as it may be shown or logged: its JSON masked as a request body is and read back,
// so that what takes a list's order to see (the value after "--password") is masked in its
// text form too. Our own JSON always reads back; were it not to, nothing is shown of it.
template <class R>
R MaskedRecord(const R& record) {
  R shown;
  if (!datas::Convert(MaskedRequestBody(platform::ToJson(record)), shown)) return R{};
  return shown;
}

}  // namespace utils
