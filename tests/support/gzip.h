// One way to compress a body as a client would send it, for the unit and fuzz tests of the
// local service's inflating reader.
#pragma once

#include <httplib.h>

#include <cstddef>
#include <string>

namespace test_support {

inline std::string gzipped(const std::string& body) {
  std::string out;
  httplib::detail::gzip_compressor compressor;
  compressor.compress(body.data(), body.size(), true, [&](const char* data, std::size_t n) {
    out.append(data, n);
    return true;
  });
  return out;
}

}  // namespace test_support
