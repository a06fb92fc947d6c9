// The one signal a supervisor sends ends a client whose reader has stopped reading: after the
// signal that stopped a wait, the document or the last event is written within a short bound.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "harness.h"

namespace {

using e2e::Service;
using e2e::Workspace;

// The shell holds the pipe open and never reads it; it sends one SIGTERM once the wait is
// under way, then gives the client eight seconds before killing it (137).
std::string stalledOnce(const std::string& fifo) {
  return fmt::format(
      R"(exec 3<>"{0}"; "$0" "$@" > "{0}" 2>/dev/null & pid=$!; sleep 2; kill -TERM $pid; )"
      R"(for i in 1 2 3 4 5 6 7 8; do kill -0 $pid 2>/dev/null || break; sleep 1; done; )"
      R"(kill -KILL $pid 2>/dev/null; wait $pid; echo "status $?")",
      fifo);
}

TEST(StalledOutputE2E, OneSignalEndsTheLastWriteToAReaderThatNeverReads) {
  Service service;
  // A name larger than a pipe holds, so the last write cannot finish on its own.
  service.Admin("POST", "/admin/run",
                fmt::format(R"({{"JobRunId":"jr-long","WorkspaceId":"ws-e2e","Name":"{}"}})",
                            std::string(200 * 1024, 'n')));
  for (const std::string format : {"json", "jsonl"}) {
    SCOPED_TRACE(format);
    Workspace ws;
    ws.WriteStandardConnection(service.endpoint());
    std::string fifo = (ws.work() / "out.fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto run = ws.SubmitThroughShell(
        stalledOnce(fifo),
        {"--status", "jr-long", "--wait", "--poll-interval", "100ms", "--output", format});
    EXPECT_EQ(run.out, "status 143\n");
  }
}

}  // namespace
