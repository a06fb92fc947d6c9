// The option names whose values are secrets (an access token, an object-storage secret key):
// what a submission carries under them is masked wherever it is logged or shown, by the
// client and by the local service alike.
#pragma once

#include <string_view>

namespace datas {

inline bool IsSecretOption(std::string_view name) {
  return name == "--token" || name == "--zo7-secret-key";
}

}  // namespace datas
