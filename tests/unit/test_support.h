// Fixtures several unit test files use: the console captured for the life of a test, a
// file's whole text, a record whose two keys differ only in case, and the settings of a
// service under test. The test
// programs are built a few files to a compile, so a file-local name must not be written twice:
// shared ones live here.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/record.h"
#include "service/service_options.h"

namespace test_support {

// Everything written to standard output while it lives.
class CapturedConsole {
 public:
  CapturedConsole() {
    platform::console::SetSinkForTest([this](std::string_view text) { out.append(text); });
  }
  ~CapturedConsole() { platform::console::SetSinkForTest({}); }
  CapturedConsole(const CapturedConsole&) = delete;
  CapturedConsole& operator=(const CapturedConsole&) = delete;
  std::string out;
};

// The whole text of a file, byte for byte; empty when it cannot be read.
inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A file of tests/data.
inline std::string ReadTestData(const std::string& name) {
  return ReadText(std::filesystem::path(CUMULANE_SOURCE_DIR) / "tests/data" / name);
}

// Two keys that differ only in case: an exact match must win over an earlier fold match.
struct Twins {
  std::string Upper;
  std::string Lower;

  static constexpr auto Fields() {
    return platform::Table<Twins>(platform::Field("Mode", &Twins::Upper),
                                  platform::Field("mode", &Twins::Lower));
  }
};

// The settings of a service under test: a key pair, a region and a workspace.
inline service::Options options() {
  service::Options o;
  o.access_key_id = "AKID";
  o.access_key_secret = "secret-key";
  o.region = "r1";
  o.workspace_id = "ws";
  return o;
}

}  // namespace test_support
