// The service's reading of raw requests through the HTTP library, without a socket: the
// limits on heads and bodies however they are framed, bodies read only where taken, ranges
// ignored, the codings it answers in, the escaping of request text in its log, the bounded
// request journal and its readers, and the limits on connections.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/sigv4.h"
#include "service/faults.h"
#include "service/journal.h"
#include "service/limits.h"
#include "service/records.h"
#include "service/router.h"
#include "service/server.h"
#include "support/gzip.h"
#include "test_support.h"

namespace service {
namespace {

using test_support::options;

// The status code of the first answer on the connection, or 0 when nothing was answered.
int statusOf(const std::string& answer) {
  // The prefix is nine characters long, so the three digits of the code start at offset 9.
  if (!answer.starts_with("HTTP/1.1 ")) return 0;
  return std::stoi(answer.substr(9, 3));
}

// Searches only the head of the first answer, so neither a body nor a later answer can match. The
// name has to be spelt in the same case as sent. A missing header gives an empty string, which
// tests use to say that it must be absent.
std::string headerOf(const std::string& answer, const std::string& name) {
  auto head = answer.substr(0, answer.find("\r\n\r\n"));
  auto at = head.find("\r\n" + name + ": ");
  if (at == std::string::npos) return {};
  // Steps over the line break before the name and the ": " after it, four characters together.
  at += name.size() + 4;
  // The head was cut before its final line break, so the last header has none after it; find then
  // gives npos and substr takes the rest.
  return head.substr(at, head.find("\r\n", at) - at);
}

// How many answers the connection carried.
std::size_t answersIn(const std::string& out) {
  std::size_t count = 0;
  // Answers are counted by their status lines, so the count holds only while no body contains that
  // text.
  for (std::size_t at = out.find("HTTP/1.1 "); at != std::string::npos;
       at = out.find("HTTP/1.1 ", at + 1)) {
    ++count;
  }
  return count;
}

std::string bodyOf(const std::string& answer) {
  auto at = answer.find("\r\n\r\n");
  // Takes everything after the first blank line, including any further answers on the same
  // connection.
  return at == std::string::npos ? std::string() : answer.substr(at + 4);
}

// Frames each piece as its size in hexadecimal, a line break, the data and another line break, and
// ends with a chunk of size zero. A 16-byte body in pieces of 5 gives chunks of 5, 5, 5 and 1. The
// piece size has to be above zero, or the loop would not advance.
std::string chunked(const std::string& body, std::size_t piece) {
  std::string out;
  for (std::size_t at = 0; at < body.size(); at += piece) {
    std::string part = body.substr(at, piece);
    out += fmt::format("{:x}\r\n{}\r\n", part.size(), part);
  }
  return out + "0\r\n\r\n";
}

using test_support::gzipped;

class ServiceHttp : public ::testing::Test {
 protected:
  ServiceHttp() {
    SetNoteSinkForTest([this](std::string_view line) { notes.emplace_back(line); });
  }
  // The sink is kept outside the fixture and points into it, so it has to be replaced before notes
  // is destroyed.
  ~ServiceHttp() override { SetNoteSinkForTest({}); }

  // Each call is a connection of its own, but the router is the same throughout a test, so the
  // journal filled by one call can be read by the next.
  std::string answer(const std::string& received) { return AnswerConnection(router, received); }

  Router router{options(), "http://127.0.0.1:8080"};
  std::vector<std::string> notes;  // the service's log lines
};

TEST_F(ServiceHttp, HeadsBeyondTheLimitsAreRefused) {
  auto withHeaders = [](std::size_t count, std::size_t value_size) {
    std::string head = "GET /admin/requests HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    // Starts at 1 because Host is already the first header; a count of 1 adds no others.
    for (std::size_t i = 1; i < count; ++i) {
      head += fmt::format("X-H{}: {}\r\n", i, std::string(value_size, 'v'));
    }
    return head + "\r\n";
  };
  // Two limits are tried, on the number of headers and on their total size. Seven values of 7000
  // bytes beside Host come to some 49,000 bytes and pass under 65,536; eleven make 77,000 and do
  // not.
  struct Case {
    std::size_t headers, value_size;
    int status;
  } cases[] = {
      {1, 0, 200},
      {kMaxHeaders, 10, 200},
      {kMaxHeaders + 1, 10, 431},
      {40000, 0, 431},              // a flood of tiny headers
      {8, 7000, 200},               // large values, all together under the limit
      {12, 7000, 431},              // ... and over it
      {2, 2 * kMaxHeadBytes, 431},  // one header line longer than the whole head may be
  };
  for (const auto& c : cases) {
    std::string out = answer(withHeaders(c.headers, c.value_size));
    EXPECT_EQ(statusOf(out), c.status) << c.headers << " headers of " << c.value_size;
    if (c.status == 431) {
      EXPECT_NE(out.find(R"x("Code":431,"Message":"request headers too large (at most 100 )x"
                         R"x(headers, 65536 bytes)")x"),
                std::string::npos)
          << out;
      // The rest of a refused head cannot be told from a new request, so the connection has to
      // end.
      EXPECT_EQ(headerOf(out, "Connection"), "close");
    }
  }
  // A request line with no end is cut off too, without an answer.
  EXPECT_EQ(answer("GET /" + std::string(2 * kMaxHeadBytes, 'a')), "");
}

TEST_F(ServiceHttp, OneBodyLimitHoweverTheBodyIsFramed) {
  const std::string small = R"({"advance_ms":1})";
  // The padding is white space, which JSON allows before the brace, so these two megabytes can be
  // refused for their size alone.
  const std::string large = R"({"advance_ms":1)" + std::string(2 << 20, ' ') + "}";
  // The 16 bytes of the small body are its text and both braces, so taking them off the padding
  // makes the total exactly the limit, the largest body that still has to pass.
  const std::string at_limit =
      R"({"advance_ms":1)" + std::string(kMaxBodyBytes - small.size(), ' ') + "}";
  ASSERT_EQ(at_limit.size(), kMaxBodyBytes);
  auto post = [](const std::string& framing, const std::string& body) {
    return "POST /admin/clock HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
           framing + "\r\n" + body;
  };
  // The length sent is that of the bytes on the wire, so for a compressed body it has to be taken
  // after compression.
  auto length = [](const std::string& body) {
    return fmt::format("Content-Length: {}\r\n", body.size());
  };
  const std::string chunks = "Transfer-Encoding: chunked\r\n";
  const std::string gzip = "Content-Encoding: gzip\r\n";
  // The same sizes are sent in each framing, since a length can be judged before reading while
  // chunks and compressed data show their size only as they are read. For gzip the inflated size
  // counts, however few bytes were sent. The last row carries a tiny body behind a huge chunk
  // extension, which a separate limit on wire bytes has to catch.
  struct Case {
    const char* what;
    std::string request;
    int status;
  } cases[] = {
      {"small, with a length", post(length(small), small), 200},
      {"at the limit, with a length", post(length(at_limit), at_limit), 200},
      {"large, with a length", post(length(large), large), 413},
      {"small, chunked", post(chunks, chunked(small, 5)), 200},
      {"at the limit, chunked", post(chunks, chunked(at_limit, 64 * 1024)), 200},
      {"large, chunked", post(chunks, chunked(large, 64 * 1024)), 413},
      {"large, in one chunk", post(chunks, chunked(large, large.size())), 413},
      {"small, compressed", post(gzip + length(gzipped(small)), gzipped(small)), 200},
      {"large, compressed small", post(gzip + length(gzipped(large)), gzipped(large)), 413},
      {"large, compressed and chunked", post(gzip + chunks, chunked(gzipped(large), 100)), 413},
      {"chunk framing beyond all measure",
       post(chunks, "1;" + std::string(kMaxWireBodyBytes + 1, 'x') + "\r\n{\r\n0\r\n\r\n"), 413},
  };
  for (const auto& c : cases) {
    std::string out = answer(c.request);
    EXPECT_EQ(statusOf(out), c.status) << c.what << ": " << out.substr(0, 300);
    if (c.status == 413) {
      EXPECT_NE(out.find(R"x("Message":"request body too large (at most 1048576 bytes)")x"),
                std::string::npos)
          << c.what;
    }
  }
}

// A body is read only by a POST to a path that takes one; anywhere else it is never read (so
// never inflated) and the connection ends after the answer, so its bytes are not taken for
// a request. A request that frames no body has none, and nothing is waited for.
TEST_F(ServiceHttp, BodiesAreReadOnlyWhereTaken) {
  // Eight megabytes inflated is beyond the body limit, so reading this would end in 413; the 404
  // expected below shows that it was left alone.
  const std::string bomb = gzipped(std::string(8 << 20, '0'));
  const std::string next = "GET /ui/ HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  // Each request is followed at once by a second one, and whether that gets an answer shows if the
  // connection was kept.
  auto with = [&](const std::string& line, const std::string& headers, const std::string& body) {
    return line + "\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" + headers + "\r\n" +
           body + next;
  };
  const std::string gzip_chunks = "Content-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n";
  const std::string gzip_length =
      fmt::format("Content-Encoding: gzip\r\nContent-Length: {}\r\n", bomb.size());
  // A body left unread costs the connection, so those rows have one answer. PUT without framing,
  // or with a length of 0, has nothing left to read and keeps it. A POST to a switch has to state
  // its length, so there a missing one is an error and ends the connection, while an explicit 0 is
  // fine. The five-byte bodies "GET /" would begin a false request if they were read as one.
  struct Case {
    const char* what;
    std::string request;
    int status;
    std::size_t answers;  // 2: the next request was answered too
  } cases[] = {
      {"POST to no route", with("POST /nothing HTTP/1.1", gzip_chunks, chunked(bomb, 4096)), 404,
       1},
      {"PUT to a page", with("PUT /ui/ HTTP/1.1", gzip_length, bomb), 404, 1},
      {"DELETE of a switch", with("DELETE /admin/fault HTTP/1.1", gzip_length, bomb), 404, 1},
      {"PATCH of the API", with("PATCH / HTTP/1.1", gzip_chunks, chunked(bomb, 4096)), 404, 1},
      {"PRI", with("PRI /x HTTP/1.1", gzip_length, bomb), 404, 1},
      {"GET with a body", with("GET /ui/ HTTP/1.1", "Content-Length: 5\r\n", "GET /"), 200, 1},
      {"PUT without a body", with("PUT /ui/ HTTP/1.1", "", ""), 404, 2},
      {"PUT with an empty body", with("PUT /ui/ HTTP/1.1", "Content-Length: 0\r\n", ""), 404, 2},
      {"PUT with a Range the library refuses",
       with("PUT /ui/ HTTP/1.1", "Range: bytes=x\r\nContent-Length: 5\r\n", "GET /"), 416, 1},
      {"POST to a switch without a length", with("POST /admin/fault/clear HTTP/1.1", "", ""), 400,
       1},
      {"POST to a switch with a coding for framing",
       with("POST /admin/fault/clear HTTP/1.1", "Transfer-Encoding: gzip\r\n", ""), 400, 1},
      {"PUT with a coding for framing",
       with("PUT /ui/ HTTP/1.1", "Transfer-Encoding: gzip\r\n", ""), 404, 1},
      {"POST to a switch, empty",
       with("POST /admin/fault/clear HTTP/1.1", "Content-Length: 0\r\n", ""), 200, 2},
  };
  for (const auto& c : cases) {
    std::string out = answer(c.request);
    EXPECT_EQ(statusOf(out), c.status) << c.what << ": " << out.substr(0, 300);
    EXPECT_EQ(answersIn(out), c.answers) << c.what << ": " << out.substr(0, 600);
    // A client has to be told that its second request will get no answer on this connection.
    if (c.answers == 1) {
      EXPECT_EQ(headerOf(out, "Connection"), "close") << c.what;
    }
  }
  // The index picks the row "POST to a switch without a length"; rows added above it have to move
  // it.
  std::string unframed = answer(cases[9].request);
  EXPECT_NE(unframed.find(R"("Code":400,"Message":"a POST must say how long its body is: )"
                          R"(Content-Length (0 for none) or Transfer-Encoding: chunked")"),
            std::string::npos)
      << unframed;
}

// The service sends whole answers only: one range or many, the answer is the same.
TEST_F(ServiceHttp, RangesAreIgnored) {
  // Fills the journal, so that the whole answer is clearly longer than the few bytes the ranges
  // ask for.
  for (int i = 0; i < 3; ++i) answer("GET /?Action=Ping HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  auto journal = [&](const std::string& range) {
    return answer("GET /admin/requests HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: " + range +
                  "\r\n\r\n");
  };
  // The later answers are compared with this one, which works because reading the journal adds no
  // entry to it.
  const std::string whole =
      bodyOf(answer("GET /admin/requests HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  ASSERT_EQ(answersIn(whole), 0u);
  ASSERT_GT(whole.size(), 100u);
  // 2001 overlapping ranges, each asking for everything: an answer that honoured them would repeat
  // the journal as many times.
  std::string many = "bytes=0-";
  for (int i = 0; i < 2000; ++i) many += ",0-";
  for (const std::string& range : {std::string("bytes=0-3"), std::string("bytes=-5"), many}) {
    std::string out = journal(range);
    EXPECT_EQ(statusOf(out), 200) << range.substr(0, 20);
    EXPECT_EQ(headerOf(out, "Content-Type"), "application/x-ndjson") << range.substr(0, 20);
    EXPECT_EQ(headerOf(out, "Content-Range"), "") << range.substr(0, 20);
    EXPECT_EQ(bodyOf(out), whole) << range.substr(0, 20);
  }
  // A Range the library cannot read is refused, with one envelope however many ranges came
  // before the one it could not read.
  for (const std::string& range : {std::string("bytes=x"), many + ",5-1"}) {
    std::string out = journal(range);
    EXPECT_EQ(statusOf(out), 416) << range.substr(0, 20);
    EXPECT_TRUE(bodyOf(out).starts_with(
        R"({"Code":416,"Message":"this service answers whole: send no Range header")"))
        << out.substr(0, 300);
    // A part or an envelope for each of the 2001 ranges would be far larger than this.
    EXPECT_LT(out.size(), 1024u);
  }
}

TEST_F(ServiceHttp, AnswersAreNeverBrotliCoded) {
  // The signed API records what the client sent; the codings it offered stay as they were.
  const std::string api =
      "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept-Encoding: br;q=1, gzip\r\n"
      "Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{}";
  // The request has no signature and is refused, yet it is recorded with its headers, which the
  // last check of this test reads.
  EXPECT_EQ(statusOf(answer(api)), 403);
  struct Case {
    const char* offered;
    const char* coding;
  } cases[] = {
      {"gzip, deflate, br", "gzip"},
      {"br", ""},
      {"BR;q=1.0, gzip;q=0.5", "gzip"},
      {"", ""},
  };
  for (const auto& c : cases) {
    std::string head = "GET /ui/ HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    // The last row sends no such header at all, rather than an empty one.
    if (*c.offered != '\0') head += fmt::format("Accept-Encoding: {}\r\n", c.offered);
    std::string out = answer(head + "\r\n");
    EXPECT_EQ(statusOf(out), 200) << c.offered;
    // A client that offers only br gets the page without any coding, and br is passed over for
    // gzip even where the client ranks it higher.
    EXPECT_EQ(headerOf(out, "Content-Encoding"), c.coding) << c.offered;
  }
  std::string journal = answer("GET /admin/requests HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_NE(journal.find(R"("accept-encoding":"br;q=1, gzip")"), std::string::npos) << journal;
}

TEST_F(ServiceHttp, RequestTextInTheLogIsEscaped) {
  // Both requests travel on one connection. Their escapes are decoded before logging, so the log
  // would otherwise receive real control characters: %1b is ESC, %0a a line feed, and %c2%9b the
  // UTF-8 form of U+009B.
  answer(
      "GET /?Action=%1b]0;PWNED%07%1b[2J%0aforged%c2%9b HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
      "GET /ui/%0d%0a HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  // One note for each request: the line feed inside the action has not started another.
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0],
            "cumulane-service: GET / action=\\x1b]0;PWNED\\x07\\x1b[2J\\x0aforged\\u009b "
            "status=403\n");
  // Decoding also applies to the path, and a request that names no action is logged with a dash.
  EXPECT_EQ(notes[1], "cumulane-service: GET /ui/\\x0d\\x0a action=- status=404\n");
}

// A signed ListJobRuns request as it arrives on the wire.
std::string faultsSignedListRequest() {
  const std::string body = R"({"Action":"ListJobRuns","Version":"2024-08-14","WorkspaceId":"ws"})";
  std::vector<std::pair<std::string, std::string>> headers = {{"Action", "ListJobRuns"},
                                                              {"Version", "2024-08-14"},
                                                              {"Content-Type", "application/json"},
                                                              {"Host", "127.0.0.1:8080"}};
  auto signature =
      platform::SigV4Headers({"POST", "/", "", headers, ""}, body,
                             {"AKID", "secret-key", "r1", "qmx"}, std::chrono::system_clock::now());
  if (!signature) return "signing failed: " + signature.error().Message();
  std::string wire = "POST / HTTP/1.1\r\n";
  for (const auto& [name, value] : headers) wire += name + ": " + value + "\r\n";
  for (const auto& [name, value] : *signature) wire += name + ": " + value + "\r\n";
  return wire + fmt::format("Content-Length: {}\r\n\r\n{}", body.size(), body);
}

// A status fault of 429 tells the client when to come back, in a header of the answer.
TEST(ServiceHttpFaults, RetryAfterGoesOutWithA429) {
  struct Case {
    const char* flag;
    int status;
    const char* retry_after;
  } cases[] = {{"*=status:429", 429, "1"}, {"*=status:503", 503, ""}};
  for (const auto& c : cases) {
    auto settings = options();
    settings.faults.push_back(*ParseFaultFlag(c.flag));
    Router faulty{settings, "http://127.0.0.1:8080"};
    std::string out = AnswerConnection(faulty, faultsSignedListRequest());
    EXPECT_EQ(statusOf(out), c.status) << c.flag << ": " << out;
    EXPECT_EQ(headerOf(out, "Retry-After"), c.retry_after) << c.flag;
    EXPECT_TRUE(out.ends_with(R"(,"Data":{}})")) << out;
  }
}

// A garbled answer is the service's answer behind a status line that is not HTTP, and all
// the connection carries: a request after it on the same connection is not answered. An
// HTML page with 200 replaces the answer whole.
TEST(ServiceHttpFaults, GarbledAndHtmlAnswers) {
  const std::string wire = faultsSignedListRequest();
  auto answered = [&](const char* flag) {
    auto settings = options();
    settings.faults.push_back(*ParseFaultFlag(flag));
    Router faulty{settings, "http://127.0.0.1:8080"};
    return AnswerConnection(faulty, wire + wire);
  };
  std::string garbled = answered("ListJobRuns=garbled");
  const std::string kLine = "CUMULANE/1.0 200 OK\r\nContent-Length: ";
  ASSERT_TRUE(garbled.starts_with(kLine)) << garbled;
  EXPECT_EQ(garbled.find("HTTP/1.1"), std::string::npos) << garbled;
  std::string body = bodyOf(garbled);
  EXPECT_TRUE(body.starts_with(R"({"Code":0,)")) << garbled;
  EXPECT_EQ(garbled.substr(kLine.size(), garbled.find('\r', kLine.size()) - kLine.size()),
            std::to_string(body.size()));

  std::string html = answered("ListJobRuns=html200");
  EXPECT_EQ(answersIn(html), 2u);
  EXPECT_EQ(statusOf(html), 200);
  EXPECT_EQ(headerOf(html, "Content-Type"), "text/html");
  EXPECT_TRUE(html.ends_with(std::string(kHtml200Page))) << html;
}

TEST(ServiceLimits, LogSafeEscapesEveryControlCharacter) {
  // Tab and text beyond ASCII are kept. The NUL row gives its length because a string built from
  // the bare literal would stop at the NUL. A lone \xc2 is only the first half of a character and
  // passes through unchanged.
  struct Case {
    std::string text, safe;
  } cases[] = {
      {"plain text, tab\tand ünïcode", "plain text, tab\tand ünïcode"},
      {"line\nforged\r", "line\\x0aforged\\x0d"},
      {"\x1b[2J\x07\x7f", "\\x1b[2J\\x07\\x7f"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"\xc2\x9b"
       "31m \xc2\xa0",
       "\\u009b31m \xc2\xa0"},  // C1 escaped, no-break space kept
      {"\xc2", "\xc2"},
  };
  for (const auto& c : cases) EXPECT_EQ(LogSafe(c.text), c.safe) << c.text;
}

// The least a journal asks of an entry, its size, so that the test below can choose sizes to the
// byte.
struct Sized {
  std::size_t bytes;
  std::size_t Bytes() const { return bytes; }
};

// The journal is bounded in the bytes it sends, escapes and all; every reader sends the same
// lines as they stood when it asked, and only a few read at once.
TEST(ServiceJournal, ReadersShareOneBoundedRendering) {
  Router router{options(), "http://127.0.0.1:8080"};
  Incoming post;
  post.method = "POST";
  post.path = post.target = "/";
  post.body = std::string(64 * 1024, '<');  // six bytes each once escaped
  // One body takes 6 * 65,536 = 393,216 bytes once escaped, so about 85 of the 100 requests fit
  // into 32 MiB and the oldest have to go.
  for (int i = 0; i < 100; ++i) router.Handle(post);
  Incoming list;
  list.method = "GET";
  list.path = list.target = "/admin/requests";
  list.headers = {{"Host", "127.0.0.1"}};

  // An answer holds its reader's place for as long as it exists, so keeping the answers here is
  // what uses the places up.
  std::vector<Outgoing> readers;
  readers.push_back(router.Handle(list));
  const std::size_t size = readers[0].Size();
  EXPECT_LE(size, std::size_t{32} << 20);
  // The lower bound shows that the journal is kept nearly full, not emptied when it overflows.
  EXPECT_GT(size, std::size_t{30} << 20);
  EXPECT_NE(readers[0].Text().find(R"(\u003c\u003c)"), std::string::npos);
  while (readers.size() < kJournalReaders) readers.push_back(router.Handle(list));
  ASSERT_EQ(readers.back().status, 200);
  EXPECT_EQ(readers.back().pieces.front(), readers.front().pieces.front());  // one copy

  // All places are taken by now, so this reader is turned away and told when to try again.
  Outgoing busy = router.Handle(list);
  EXPECT_EQ(busy.status, 503);
  EXPECT_EQ(busy.body, R"({"Code":503,"Message":"the journal has 4 readers already; try again",)"
                       R"("RequestId":"","Data":{}})");
  EXPECT_EQ(busy.headers, (decltype(busy.headers){{"Retry-After", "1"}}));

  // A reader keeps what it was given when the journal is cleared meanwhile.
  Incoming clear = post;
  clear.path = clear.target = "/admin/requests/clear";
  // The copied request still carries the 64 KiB body, which this switch has no use for.
  clear.body.clear();
  clear.headers = {{"Host", "127.0.0.1"}, {"Content-Type", "application/json"}};
  ASSERT_EQ(router.Handle(clear).status, 200);
  // The earlier answer still has its full size, although the journal behind it is now empty.
  EXPECT_EQ(readers[0].Size(), size);
  // Clearing frees no places; giving up one answer does, and without that the next request would
  // get 503 again.
  readers.pop_back();
  Outgoing after = router.Handle(list);
  EXPECT_EQ(after.status, 200);
  // The request that cleared the journal is not recorded in it either.
  EXPECT_EQ(after.Size(), 0u);
}

TEST(ServiceLimits, ConnectionGateHoldsBothLimits) {
  // At most three connections in all and two from one address.
  ConnectionGate gate(3, 2);
  auto a1 = gate.Admit("127.0.0.1");
  auto a2 = gate.Admit("127.0.0.1");
  ASSERT_TRUE(a1 && a2);
  auto a3 = gate.Admit("127.0.0.1");
  ASSERT_FALSE(a3);
  EXPECT_EQ(a3.error(), "too many connections from 127.0.0.1 (at most 2 at once)");
  // The refused third connection took no place, so another address can still have the last one.
  auto b1 = gate.Admit("127.0.0.2");
  ASSERT_TRUE(b1);
  auto c1 = gate.Admit("127.0.0.3");
  ASSERT_FALSE(c1);
  EXPECT_EQ(c1.error(), "too many connections (at most 3 at once)");
  // Assigning an error destroys the place that a1 held, which is what gives it back.
  a1 = std::unexpected(std::string("gone"));  // its place goes back
  // The result is a temporary, so its place is free again at the end of the statement. With a2 and
  // b1 still held, the next line finds room under both limits as well.
  EXPECT_TRUE(gate.Admit("127.0.0.3"));
  EXPECT_TRUE(gate.Admit("127.0.0.1"));

  Places places(1);
  auto held = places.Take();
  ASSERT_TRUE(held);
  EXPECT_FALSE(places.Take());
  // A place goes back when its holder lets go of it; there is no separate call to return it.
  held.reset();
  EXPECT_TRUE(places.Take());
}

TEST(ServiceJournal, BoundedInEntriesAndBytes) {
  Journal<Sized> journal(3, 100);
  // The fourth entry exceeds the count of three although 10 + 20 + 30 + 40 is just 100 bytes, so
  // the 10 goes.
  for (std::size_t b : {10, 20, 30, 40}) journal.Add({b});
  auto sizes = [&] {
    std::vector<std::size_t> out;
    for (const auto& e : journal.Entries()) out.push_back(e.bytes);
    return out;
  };
  EXPECT_EQ(sizes(), (std::vector<std::size_t>{20, 30, 40}));  // the oldest went first
  // The total would be 150: dropping 20 leaves 130, dropping 30 leaves 100, which is exactly
  // allowed.
  journal.Add({60});
  EXPECT_EQ(sizes(), (std::vector<std::size_t>{40, 60}));  // 30 + 40 + 60 is over 100
  // An entry larger than the whole journal is turned away before anything is dropped for it, so
  // the others stay.
  journal.Add({101});                                      // never fits: not kept
  EXPECT_EQ(sizes(), (std::vector<std::size_t>{40, 60}));
  journal.Clear();
  journal.Add({100});
  EXPECT_EQ(sizes(), (std::vector<std::size_t>{100}));

  RecordedRequest big;
  big.body = std::string(1000, 'b');
  big.headers["x"] = std::string(500, 'h');
  // Headers count as well as the body, here 500 + 1000; otherwise large headers could grow the
  // journal past its bound.
  EXPECT_GE(big.Bytes(), 1500u);
}

}  // namespace
}  // namespace service
