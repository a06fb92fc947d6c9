// The browser pages of cumulane-service over plain HTTP: a run's page for every engine, the
// escaping of hostile values, the 404 page, the run list, and the workspace report's
// addresses leading to that list.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>

#include "harness.h"

namespace {

using e2e::Service;
using e2e::Workspace;

struct Answer {
  // A long because curl writes the response code through a pointer to long; it stays 0 when no
  // answer arrives.
  long status = 0;
  std::string content_type;
  std::string body;
};

// curl may deliver a body in several pieces, so each is appended. Returning anything but the full
// byte count would make curl abort the transfer with a write error.
size_t Collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// A plain GET as a browser sends it, with no signature; `host` replaces the Host header.
Answer Get(const std::string& url, const std::string& host = "", bool post = false) {
  CURL* curl = curl_easy_init();
  Answer answer;
  curl_slist* headers = nullptr;
  // curl copies the string into the list, so the temporary may go at the end of the statement. The
  // list itself must outlive the transfer and is freed after it.
  if (!host.empty()) headers = curl_slist_append(headers, ("Host: " + host).c_str());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  // Setting a body turns the request into a POST. curl keeps only the pointer, which is fine for a
  // literal.
  if (post) curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "{}");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
  // A service that hangs fails the test after 30 seconds instead of blocking the suite.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
  CURLcode rc = curl_easy_perform(curl);
  EXPECT_EQ(rc, CURLE_OK) << url;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
  // curl owns this string and frees it with the handle, so it is copied before the cleanup. It
  // stays null when the answer has no Content-Type.
  char* type = nullptr;
  curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
  if (type) answer.content_type = type;
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return answer;
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Reloads the page every 3 seconds without a script. The tests take its presence to mean that
// something shown can still change.
constexpr const char* kRefresh = R"(<meta http-equiv="refresh" content="3">)";

// The service writes its own times in this machine's zone; the pages' tests give it one of
// their own, eight hours east, for as long as the service they start lives.
class UiServiceZone {
 public:
  UiServiceZone() {
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    ::setenv("TZ", "XST-8", 1);
  }
  ~UiServiceZone() {
    if (saved_) {
      ::setenv("TZ", saved_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
  }

 private:
  std::optional<std::string> saved_;
};

class UiE2E : public ::testing::Test {
 protected:
  UiE2E() { ws.WriteStandardConnection(service.endpoint()); }
  // Takes the members of the JSON object without the outer braces and returns the admin answer,
  // from which FlinkAndRayRunPages reads the run's id and log address.
  std::string MakeRun(const std::string& fields) {
    return service.Admin("POST", "/admin/run", "{" + fields + "}");
  }
  Answer Page(const std::string& path) { return Get(service.endpoint() + path); }

  UiServiceZone zone;  // before the service, which takes it when it starts
  Service service;
  Workspace ws;
};

TEST_F(UiE2E, SparkRunPageHoldsItsFiguresParametersAndLogTail) {
  MakeRun(R"("JobRunId":"jr-page","WorkspaceId":"ws-e2e","Name":"pi","State":"Running",)"
          R"("SubmitTime":"2026-12-15 08:00:00","ResourceUsage":7,"lines":250,)"
          R"("SparkSubmitData":{"Class":"org.example.Pi","ExtraArgs":["100","200"],)"
          R"("Params":{"--name":"pi","--token":"tok-secret-1"}})");
  auto page = Page("/ui/jr-page");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.content_type, "text/html; charset=utf-8");
  for (const char* part :
       {"<h1>pi</h1>", "<tr><th>Run id</th><td>jr-page</td></tr>",
        R"(<tr><th>State</th><td><span class="state Running">Running</span></td></tr>)",
        "<tr><th>Submitted</th><td>2026-12-15 08:00:00 UTC+08:00</td></tr>",
        "<tr><th>Compute units</th><td>7</td></tr>",
        "<tr><th>Class</th><td>org.example.Pi</td></tr>",
        "<tr><th>ExtraArgs</th><td>100<br>200</td></tr>",
        "<tr><th>Params</th><td>--name = pi<br>--token = ******</td></tr>",
        R"(<h2 id="log">Driver log</h2>)", "<pre>INFO driver jr-page line 000050\n",
        "\nINFO driver jr-page line 000249\n</pre>", "Lines 51 to 250 of 250.", kRefresh}) {
    EXPECT_TRUE(Has(page.body, part)) << part << "\n" << page.body;
  }
  EXPECT_FALSE(Has(page.body, "line 000049")) << "only the last 200 lines";
  EXPECT_FALSE(Has(page.body, "tok-secret-1"));
  EXPECT_FALSE(Has(page.body, "<script"));

  // A finished run stops reloading.
  MakeRun(R"("JobRunId":"jr-done","WorkspaceId":"ws-e2e","State":"Succeeded","lines":0)");
  auto done = Page("/ui/jr-done");
  EXPECT_EQ(done.status, 200);
  EXPECT_TRUE(Has(done.body, R"(<span class="state Succeeded">Succeeded</span>)"));
  EXPECT_TRUE(Has(done.body, "<pre>The log is empty.</pre>"));
  EXPECT_FALSE(Has(done.body, "http-equiv=\"refresh\""));
}

// The running time comes from the start and end times, whatever zone each is written in;
// a run still running has run until now, and one stopped without an end time as long as its
// record says.
TEST_F(UiE2E, RunPageShowsTheRunningTimeAndEachTimesZone) {
  struct Case {
    std::string fields;
    std::vector<std::string> parts;
  };
  const Case cases[] = {
      {R"("JobRunId":"jr-t1","State":"Succeeded","SubmitTime":"2026-12-15 07:59:00",)"
       R"("StartTime":"2026-12-15 08:00:00","EndTime":"2026-12-15T01:02:05Z","RunningTime":0)",
       {"<tr><th>Submitted</th><td>2026-12-15 07:59:00 UTC+08:00</td></tr>",
        "<tr><th>Started</th><td>2026-12-15 08:00:00 UTC+08:00</td></tr>",
        "<tr><th>Ended</th><td>2026-12-15 01:02:05 UTC</td></tr>",
        "<tr><th>Running time</th><td>1 h 2 min 5 s</td></tr>"}},
      {R"("JobRunId":"jr-t2","State":"Failed","StartTime":"2026-12-15T08:00:00-05:30",)"
       R"("EndTime":"2026-12-15 21:30:45.250")",
       {"<tr><th>Started</th><td>2026-12-15 08:00:00 UTC-05:30</td></tr>",
        "<tr><th>Ended</th><td>2026-12-15 21:30:45 UTC+08:00</td></tr>",
        "<tr><th>Running time</th><td>45 s</td></tr>"}},
      {R"("JobRunId":"jr-t3","State":"Suspended","StartTime":"2026-12-15 08:00:00",)"
       R"("RunningTime":42)",
       {"<tr><th>Running time</th><td>42 s</td></tr>"}},
      {R"("JobRunId":"jr-t4","State":"Submitted","SubmitTime":"soon")",
       {"<tr><th>Submitted</th><td>soon</td></tr>",
        R"(<tr><th>Started</th><td><span class="none">—</span></td></tr>)",
        R"(<tr><th>Running time</th><td><span class="none">—</span></td></tr>)"}},
  };
  for (const Case& c : cases) {
    MakeRun(c.fields);
    std::string id = e2e::Capture(c.fields, R"re("JobRunId":"([^"]+)")re");
    auto page = Page("/ui/" + id);
    ASSERT_EQ(page.status, 200) << id;
    for (const auto& part : c.parts) EXPECT_TRUE(Has(page.body, part)) << part << "\n" << page.body;
  }

  // Still running: from its start until now.
  MakeRun(R"("JobRunId":"jr-t5","State":"Running","StartTime":"2020-01-01 00:00:00")");
  std::string days = e2e::Capture(
      Page("/ui/jr-t5").body, R"(<th>Running time</th><td>(\d+) d \d+ h \d+ min \d+ s so far<)");
  ASSERT_NE(days, "<none>");
  EXPECT_GT(std::stoi(days), 365);

  // A run the service moves along, queued two seconds and run two: its own times, on the
  // service's clock.
  auto submitted = ws.Submit(e2e::JobEngines()[0].submission);
  ASSERT_EQ(submitted.status, 0) << submitted.out;
  std::string run = e2e::Capture(submitted.out, "(jr-[0-9a-f]+)");
  service.Admin("POST", "/admin/clock", R"({"advance_ms":5000})");
  auto page = Page("/ui/" + run);
  EXPECT_TRUE(Has(page.body, R"(<span class="state Succeeded">Succeeded</span>)")) << page.body;
  EXPECT_TRUE(Has(page.body, "<tr><th>Running time</th><td>2 s</td></tr>")) << page.body;
  EXPECT_NE(e2e::Capture(page.body,
                         R"(<th>Started</th><td>(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC\+08:00)<)"),
            "<none>")
      << page.body;
}

// What the submission left empty is not shown; what it gave is.
TEST_F(UiE2E, RunPageLeavesOutEmptySubmissionFields) {
  MakeRun(R"("JobRunId":"jr-few","State":"Running","SparkSubmitData":{"Class":"org.example.Pi",)"
          R"("ExtraArgs":[],"Jars":["local:///a.jar"],"Params":{}})");
  auto page = Page("/ui/jr-few");
  ASSERT_EQ(page.status, 200);
  EXPECT_TRUE(Has(page.body, "<tr><th>Class</th><td>org.example.Pi</td></tr>")) << page.body;
  EXPECT_TRUE(Has(page.body, "<tr><th>Jars</th><td>local:///a.jar</td></tr>")) << page.body;
  for (const char* empty : {"<th>ExtraArgs</th>", "<th>Params</th>", "<th>AppResource</th>",
                            "<th>Image</th>", "<th>ProxyUser</th>"}) {
    EXPECT_FALSE(Has(page.body, empty)) << empty << "\n" << page.body;
  }

  MakeRun(R"("engine":"ray","JobRunId":"jr-bare","State":"Running")");
  auto bare = Page("/ui/jr-bare");
  ASSERT_EQ(bare.status, 200);
  std::string submitted = bare.body.substr(bare.body.find("<h2>Submitted parameters</h2>"));
  submitted = submitted.substr(0, submitted.find("<h2 id=\"log\">"));
  EXPECT_EQ(submitted.find("<td><span class=\"none\">"), std::string::npos) << submitted;
}

TEST_F(UiE2E, FlinkAndRayRunPages) {
  struct Case {
    std::string fields;
    std::string log_key;  // the run's log address in the admin answer
    std::vector<std::string> parts;
  };
  // The log lines name a different source for each engine: jobmanager for flink, head for ray.
  // Each case also holds a field that belongs to its engine's own data, such as JarUri or
  // EntrypointCmd.
  const Case cases[] = {
      {R"("engine":"flink","JobRunId":"jr-fl","Name":"wordcount","State":"Running","lines":3,)"
       R"("FlinkDeploymentData":{"JarUri":"local:///opt/wc.jar","Parallelism":4})",
       "FlinkLog",
       {"<h1>wordcount</h1>", R"(<span class="engine">flink</span> run jr-fl)",
        "<tr><th>JarUri</th><td>local:///opt/wc.jar</td></tr>",
        "<tr><th>Parallelism</th><td>4</td></tr>", R"(<h2 id="log">Log</h2>)",
        "<pre>INFO jobmanager jr-fl line 000000\nINFO jobmanager jr-fl line 000001\n"
        "INFO jobmanager jr-fl line 000002\n</pre>"}},
      {R"("engine":"ray","JobRunId":"jr-ray","Name":"tune","State":"Cancelled","lines":1,)"
       R"("GpuResourceUsage":2,"RaySubmitData":{"EntrypointCmd":"python tune.py"})",
       "RayLog",
       {"<h1>tune</h1>", R"(<span class="state Cancelled">Cancelled</span>)",
        "<tr><th>GPUs</th><td>2</td></tr>",
        "<tr><th>EntrypointCmd</th><td>python tune.py</td></tr>",
        "<pre>INFO head jr-ray line 000000\n</pre>"}},
  };
  for (const auto& c : cases) {
    std::string made = MakeRun(c.fields);
    // 12 is the length of "JobRunId":" with its quotes and colon, so id_at is the first character
    // of the id, which runs up to the next quote.
    std::size_t id_at = made.find("\"JobRunId\":\"") + 12;
    std::string id = made.substr(id_at, made.find('"', id_at) - id_at);
    // The fragment #log leads to the heading with id="log" on the run's page, so changing one
    // means changing the other.
    EXPECT_TRUE(Has(made, "\"" + c.log_key + "\":\"" + service.endpoint() + "/ui/" + id + "#log\""))
        << made;
    auto page = Page("/ui/" + id);
    EXPECT_EQ(page.status, 200) << id;
    for (const auto& part : c.parts) EXPECT_TRUE(Has(page.body, part)) << part << "\n" << page.body;
  }
}

TEST_F(UiE2E, HostileValuesShowAsText) {
  // After JSON decoding the id is jr-"><i>x, which would close an attribute and open a tag if it
  // were written out raw. The name, state, class and parameters carry markup too, so each place
  // that prints a value is tried.
  MakeRun(R"("JobRunId":"jr-\"><i>x","WorkspaceId":"ws-e2e",)"
          R"("Name":"<script>alert(1)</script>","State":"<b>odd</b>","lines":1,)"
          R"("SparkSubmitData":{"Class":"a&b","Params":{"<img src=x>":"'q'"}})");
  // The same id percent-encoded for a path: %22 is the double quote, %3E is > and %3C is <.
  auto page = Page("/ui/jr-%22%3E%3Ci%3Ex");
  ASSERT_EQ(page.status, 200) << page.body;
  // The odd state appears as escaped text, but the class attribute gets nothing after "state ", so
  // the value does not reach the attribute.
  for (const char* part :
       {"<h1>&lt;script&gt;alert(1)&lt;/script&gt;</h1>",
        "<title>&lt;script&gt;alert(1)&lt;/script&gt; · cumulane-service</title>",
        "<tr><th>Run id</th><td>jr-&quot;&gt;&lt;i&gt;x</td></tr>",
        R"(<span class="state ">&lt;b&gt;odd&lt;/b&gt;</span>)",
        "<tr><th>Class</th><td>a&amp;b</td></tr>", "&lt;img src=x&gt; = &#39;q&#39;",
        "INFO driver jr-&quot;&gt;&lt;i&gt;x line"}) {
    EXPECT_TRUE(Has(page.body, part)) << part << "\n" << page.body;
  }
  // Searches the whole page, which also means that the page's own markup must not use these tags.
  for (const char* raw : {"<script", "<b>", "<i>", "<img"})
    EXPECT_FALSE(Has(page.body, raw)) << raw;

  auto list = Page("/ui/");
  // One id, two encodings: percent-encoded in the link's address, so that it leads back to the
  // run, and HTML-escaped in the visible text.
  EXPECT_TRUE(Has(list.body, R"(<a href="/ui/jr-%22%3E%3Ci%3Ex">jr-&quot;&gt;&lt;i&gt;x</a>)"))
      << list.body;
  EXPECT_FALSE(Has(list.body, "<script"));
}

TEST_F(UiE2E, UnknownRunAnswersA404Page) {
  auto page = Page("/ui/jr-nope");
  EXPECT_EQ(page.status, 404);
  // A missing run still gets an HTML page; the refused POST in
  // PagesAreReadOnlyAndOnlyUnderLoopbackNames gets the same status with JSON.
  EXPECT_EQ(page.content_type, "text/html; charset=utf-8");
  EXPECT_TRUE(Has(page.body, "<h1>Run not found</h1>")) << page.body;
  EXPECT_TRUE(Has(page.body, "There is no run jr-nope on this service.")) << page.body;
  EXPECT_TRUE(Has(page.body, R"(<a href="/ui/">All runs</a>)"));
}

TEST_F(UiE2E, ListLinksTheRunsNewestFirst) {
  // Created in the order a, b, c, so the list must show c, b, a. The third run sits in another
  // workspace, to show that the plain list spans them all.
  MakeRun(R"("JobRunId":"jr-a","WorkspaceId":"ws-e2e","Name":"first","State":"Succeeded")");
  MakeRun(R"("engine":"flink","JobRunId":"jr-b","WorkspaceId":"ws-e2e","Name":"second")");
  MakeRun(R"("engine":"ray","JobRunId":"jr-c","WorkspaceId":"ws-other","Name":"third")");
  auto list = Page("/ui/");
  EXPECT_EQ(list.status, 200);
  const std::string links[] = {R"(<a href="/ui/jr-c">jr-c</a>)", R"(<a href="/ui/jr-b">jr-b</a>)",
                               R"(<a href="/ui/jr-a">jr-a</a>)"};
  std::size_t c = list.body.find(links[0]), b = list.body.find(links[1]),
              a = list.body.find(links[2]);
  // Checking a alone is enough: npos is the largest value, so c < b < a with a found means that
  // the other two were found as well.
  ASSERT_NE(a, std::string::npos) << list.body;
  EXPECT_LT(c, b);
  EXPECT_LT(b, a);
  EXPECT_TRUE(Has(list.body, "All workspaces, newest first: 3 in all.")) << list.body;
  EXPECT_TRUE(Has(list.body, kRefresh)) << "runs still move";

  // Both filters apply together: jr-a has the right workspace but not the engine, and jr-c has
  // neither, which leaves jr-b.
  auto flink = Page("/ui/?workspace=ws-e2e&engine=flink");
  EXPECT_TRUE(Has(flink.body, "Workspace ws-e2e, newest first: 1 in all.")) << flink.body;
  EXPECT_TRUE(Has(flink.body, links[1]));
  EXPECT_FALSE(Has(flink.body, links[0]));
  EXPECT_FALSE(Has(flink.body, links[2]));
  // An unknown engine is an error, not an empty list.
  EXPECT_EQ(Page("/ui/?engine=storm").status, 400);
}

TEST_F(UiE2E, WorkspaceReportAddressesAnswerTheList) {
  MakeRun(R"("JobRunId":"jr-ws","WorkspaceId":"ws-e2e","Name":"in-report")");
  auto r = ws.Submit({"--detail-workspace"});
  ASSERT_EQ(r.status, 0) << r.out;
  // A set, so an address that the report prints more than once is followed once and the order does
  // not matter.
  std::set<std::string> addresses;
  const std::string prefix = service.endpoint() + "/ui/";
  // Each search starts one character past the previous hit, so the loop moves on and ends when no
  // address is left.
  for (std::size_t at = r.out.find(prefix); at != std::string::npos;
       at = r.out.find(prefix, at + 1)) {
    // An address ends at a blank, a newline or a closing brace; at the end of the output the count
    // is too large and substr takes what remains.
    addresses.insert(r.out.substr(at, r.out.find_first_of(" \n}", at) - at));
  }
  // An exact comparison, so an address for a further engine in the report would fail here too.
  EXPECT_EQ(addresses, (std::set<std::string>{prefix + "?workspace=ws-e2e",
                                              prefix + "?workspace=ws-e2e&engine=flink",
                                              prefix + "?workspace=ws-e2e&engine=spark"}))
      << r.out;
  for (const auto& address : addresses) {
    auto list = Get(address);
    EXPECT_EQ(list.status, 200) << address;
    EXPECT_TRUE(Has(list.body, "Workspace ws-e2e, newest first:")) << list.body;
  }
  // The run was created without an engine and is listed under spark, which is therefore the
  // default.
  EXPECT_TRUE(Has(Get(prefix + "?workspace=ws-e2e&engine=spark").body, "jr-ws"));
}

TEST_F(UiE2E, PagesAreReadOnlyAndOnlyUnderLoopbackNames) {
  MakeRun(R"("JobRunId":"jr-ro","WorkspaceId":"ws-e2e","State":"Running")");
  auto posted = Get(service.endpoint() + "/ui/jr-ro", "", /*post=*/true);
  EXPECT_EQ(posted.status, 404);
  EXPECT_EQ(posted.content_type, "application/json");

  const std::string port = service.endpoint().substr(service.endpoint().rfind(':'));
  const std::pair<std::string, long> hosts[] = {{"localhost" + port, 200},
                                                {"LOCALHOST" + port, 200},
                                                {"[::1]" + port, 200},
                                                {"127.0.0.1.attacker.example" + port, 403},
                                                {"attacker.example" + port, 403}};
  for (const auto& [host, status] : hosts) {
    auto page = Get(service.endpoint() + "/ui/jr-ro", host);
    EXPECT_EQ(page.status, status) << host;
    // Works both ways: an accepted host must see the run, and a refusal must not mention its id.
    EXPECT_EQ(Has(page.body, "jr-ro"), status == 200) << host;
  }
}

}  // namespace
