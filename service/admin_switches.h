// The admin switches of the local service, one row each, as `--help` lists them. The paths the
// server takes (`kGetPaths`, `kPostPaths`) are checked against these rows by the tests, so a
// switch cannot be served without being described.
#pragma once

#include <string_view>

namespace service {

struct AdminSwitch {
  std::string_view method;
  std::string_view path;
  // What `--help` says of it; a newline starts a line of its own, in the same column.
  std::string_view help;
};

inline constexpr AdminSwitch kAdminSwitches[] = {
    {.method = "POST",
     .path = "/admin/run",
     .help = "a run with fixed fields (\"engine\", \"lines\", \"grow\",\n"
             "\"final_state\", \"duration_ms\" beside the run's own)"},
    {.method = "POST",
     .path = "/admin/next-run",
     .help = "{\"final_state\",\"duration_ms\",\"ErrorReason\"}: how the next\n"
             "submitted run, of any engine, ends"},
    {.method = "POST", .path = "/admin/volume", .help = "a volume with fixed fields"},
    {.method = "POST", .path = "/admin/sync-job", .help = "a sync job with fixed fields"},
    {.method = "POST",
     .path = "/admin/log",
     .help = "{\"run\":ID,\"lines\":N,\"grow\":BOOL}: a run's driver log"},
    {.method = "POST",
     .path = "/admin/clock",
     .help = "{\"advance_ms\":N}: move the service's time forward"},
    {.method = "POST",
     .path = "/admin/fault",
     .help = "{\"action\",\"mode\",\"code\",\"message\",\"delay_ms\",\"count\",\"after\",\n"
             "\"retry_after\",\"envelope_code\"}: make an action's answers go\n"
             "wrong, as --fault does, in one of the fault modes above"},
    {.method = "POST", .path = "/admin/fault/clear", .help = "clear every fault"},
    {.method = "GET",
     .path = "/admin/requests",
     .help = "the requests received, one JSON object a line, secrets\n"
             "masked (4 readers at once, else 503)"},
    {.method = "POST", .path = "/admin/requests/clear", .help = "forget them"},
};

inline const AdminSwitch* FindAdminSwitch(std::string_view method, std::string_view path) {
  for (const AdminSwitch& s : kAdminSwitches) {
    if (s.method == method && s.path == path) return &s;
  }
  return nullptr;
}

}  // namespace service
