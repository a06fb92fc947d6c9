// The service's answers as the client receives them: signed requests through the router,
// answers decoded with the client's own records.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "datas/datas.h"
#include "datas/engines.h"
#include "platform/sigv4.h"
#include "service/router.h"
#include "service/run_engines.h"
#include "test_support.h"

namespace service {
namespace {

using test_support::options;

// A signed POST of the action with exactly this body.
Incoming signedPost(const std::string& action, const std::string& body) {
  Incoming in;
  in.method = "POST";
  in.path = "/";
  in.target = "/";
  in.body = body;
  // These headers are set before signing because the signer is given them; the ones it returns are
  // added afterwards. The key pair used below is the one the tests repeat in request bodies as
  // AccessKeyId and AccessKeySecret, and a body with another secret is refused with 403.
  in.headers = {{"Action", action},
                {"Version", "2024-08-14"},
                {"Content-Type", "application/json"},
                {"Host", "127.0.0.1:8080"},
                {"X-Qzv-Request-Id", "rid-1"}};
  platform::HttpRequestToSign request{"POST", "/", "", in.headers, ""};
  auto headers = platform::SigV4Headers(request, in.body, {"AKID", "secret-key", "r1", "qmx"},
                                        std::chrono::system_clock::now());
  EXPECT_TRUE(headers) << headers.error().Message();
  for (auto& h : *headers) in.headers.push_back(h);
  return in;
}

// A POST as the client sends it: the action named in header and body.
Incoming call(const std::string& action, const std::string& fields) {
  // The fields are raw JSON members without outer braces. The comma is added only when there are
  // some, so an empty string still yields a valid object.
  return signedPost(action, R"({"Action":")" + action +
                                R"(","Version":"2024-08-14","Region":"r1")" +
                                (fields.empty() ? "" : "," + fields) + "}");
}

// A POST to an admin switch as a test program sends it.
Incoming admin(const std::string& path, const std::string& body,
               std::vector<std::pair<std::string, std::string>> headers = {
                   {"Host", "127.0.0.1:8080"}, {"Content-Type", "application/json"}}) {
  // Nothing is signed here. Headers passed by a caller replace the defaults rather than adding to
  // them, so a test that passes its own must include the JSON content type if it wants the switch
  // to accept the body.
  Incoming in;
  in.method = "POST";
  in.path = path;
  in.target = path;
  in.body = body;
  in.headers = std::move(headers);
  return in;
}

class ServiceRouter : public ::testing::Test {
 protected:
  // Sends a signed call and decodes the body into R. The HTTP status is not looked at, so tests
  // that care about it call router.Handle themselves. A body that does not decode is reported, but
  // the test goes on with whatever R then holds.
  template <class R>
  R answer(const std::string& action, const std::string& fields) {
    Outgoing out = router.Handle(call(action, fields));
    R decoded;
    auto converted = datas::Convert(out.body, decoded);
    EXPECT_TRUE(converted) << action << ": " << out.body;
    return decoded;
  }

  // googletest builds a new fixture object for each test, so runs, volumes, faults and clock
  // changes made through this router end with the test. The second argument is the base of the UI
  // links the answers contain.
  Router router{options(), "http://svc"};
};

TEST_F(ServiceRouter, FixedFlinkRunIsReportedInTheClientsRecord) {
  Outgoing made = router.Handle(admin(
      "/admin/run", R"({"engine":"flink","JobRunId":"jr-f1","Name":"wc","State":"Running",)"
                    R"("SubmitTime":"2026-12-15 08:00:00","ReleaseVersion":"v1_19",)"
                    R"("ResourceUsage":5,"FlinkDeploymentData":{"Name":"wc","JobCores":1}})"));
  ASSERT_EQ(made.status, 200) << made.body;
  Outgoing out = router.Handle(call("GetFlinkJobRun", R"("WorkspaceId":"ws","JobRunId":"jr-f1")"));
  EXPECT_EQ(out.status, 200);
  // The whole body is compared, which pins the order of the keys and the empty strings and zeros
  // that stand for whatever the admin body left out. WebUI and FlinkLog were not given either:
  // they are built from the router's base address and the run id.
  EXPECT_EQ(out.body,
            R"({"Code":0,"Message":"","RequestId":"rid-1","Data":{"JobRunId":"jr-f1",)"
            R"("WorkspaceId":"ws","Name":"wc","State":"Running","ErrorReason":"",)"
            R"("SubmitTime":"2026-12-15 08:00:00","EndTime":"","WebUI":"http://svc/ui/jr-f1",)"
            R"("FlinkLog":"http://svc/ui/jr-f1#log","ReleaseVersion":"v1_19",)"
            R"("FlinkDeploymentData":{"Name":"wc","Image":"","UpgradeMode":"","JobCores":1,)"
            R"("JobMemory":"","TaskCores":0,"TaskMemory":"","NumTasks":0,"Parallelism":0,)"
            R"("NumberOfTaskSlots":0},"ResourceUsage":5}})");

  // Suspend and restart answer for a known run and refuse an unknown one.
  auto suspended =
      answer<datas::HttpResponse>("SuspendFlinkJobRun", R"("WorkspaceId":"ws","JobRunId":"jr-f1")");
  // A zero Code shows only that the call was accepted; the Get that follows shows that the state
  // really changed.
  EXPECT_EQ(suspended.Code, 0);
  EXPECT_EQ(
      answer<datas::GetFlinkJobRunRsp>("GetFlinkJobRun", R"("WorkspaceId":"ws","JobRunId":"jr-f1")")
          .Data.State,
      "Suspended");
  auto unknown =
      answer<datas::HttpResponse>("RestartFlinkJobRun", R"("WorkspaceId":"ws","JobRunId":"jr-x")");
  // The refusal travels in the envelope's Code, with the run id in the message.
  EXPECT_EQ(unknown.Code, 404);
  EXPECT_EQ(unknown.Message, "job run not found: jr-x");
  // Another engine's action does not see it.
  EXPECT_EQ(
      answer<datas::GetRayJobRunRsp>("GetRayJobRun", R"("WorkspaceId":"ws","JobRunId":"jr-f1")")
          .Code,
      404);
}

TEST_F(ServiceRouter, SubmittedRaySyncAndVolumeMoveWithTheTestClock) {
  auto submitted = answer<datas::SubmitRayJobRsp>(
      "StartRayJobRun",
      R"("WorkspaceId":"ws","AccessKeyId":"AKID","AccessKeySecret":"secret-key",)"
      R"("ReleaseVersion":"2.30.0","RaySubmitData":{"Name":"train","RayHeadCores":2,)"
      R"("RayWorkerCores":1,"RayWorkerNum":2,"RayWorkerGpus":1})");
  ASSERT_EQ(submitted.Code, 0) << submitted.Message;
  const std::string id = submitted.Data.JobRunId;
  // The run has only just been submitted and the clock has not been moved yet, so it still shows
  // its first state.
  EXPECT_EQ(submitted.Data.State, "Submitted");
  EXPECT_EQ(submitted.Data.ReleaseVersion, "2.30.0");
  EXPECT_EQ(submitted.Data.Submission.RayHeadCores, 2);

  auto created = router.Handle(
      call("CreateJuiceFs",
           R"("WorkspaceId":"ws","AccessKeyId":"AKID","AccessKeySecret":"secret-key",)"
           R"("Name":"data","Token":"tok-secret","PathPattern":"/d","StorageSize":"1Ti")"));
  // The answer to the creation must not repeat the token. The list call at the end of the test
  // does return it, so the token is stored and left out only here.
  EXPECT_EQ(created.body.find("tok-secret"), std::string::npos) << created.body;
  auto create_sync = answer<datas::HttpResponse>(
      "CreateJuiceFsJob",
      R"("WorkspaceId":"ws","AccessKeyId":"AKID","AccessKeySecret":"secret-key",)"
      R"("JuiceFsName":"data","JuiceFsToken":"tok-secret","Zo7Url":"b.example/d",)"
      R"("ToZo7":false,"WorkerNum":0,"WorkerCpu":0,"WorkerMem":0)");
  EXPECT_EQ(create_sync.Code, 0) << create_sync.Message;

  // Moves the service's clock instead of sleeping. The run and the sync job change state by that
  // clock, so the order of submitting first and advancing afterwards matters.
  ASSERT_EQ(router.Handle(admin("/admin/clock", R"({"advance_ms":2000})")).status, 200);
  auto running = answer<datas::GetRayJobRunRsp>("GetRayJobRun",
                                                R"("WorkspaceId":"ws","JobRunId":")" + id + R"(")");
  EXPECT_EQ(running.Data.State, "Running");
  // Cores are the head plus all workers: 2 + 2 * 1 = 4. GPUs come from the workers alone: 2 * 1 =
  // 2. The workspace totals checked below are the same numbers because this is its only run.
  EXPECT_EQ(running.Data.ResourceUsage, 4);
  EXPECT_EQ(running.Data.GpuResourceUsage, 2);
  EXPECT_EQ(running.Data.Log, "http://svc/ui/" + id + "#log");
  auto workspace =
      answer<datas::DetailWorkspaceResponse>("DetailWorkspace", R"("WorkspaceId":"ws")");
  EXPECT_EQ(workspace.Data.AllocatedResources, 4);
  EXPECT_EQ(workspace.Data.AllocatedGpuResources, 2);

  // With this step the clock has moved 4000 ms since the sync job was created, which is enough for
  // it to finish.
  ASSERT_EQ(router.Handle(admin("/admin/clock", R"({"advance_ms":2000})")).status, 200);
  auto jobs = answer<datas::ListJuiceFsSyncJobRsp>("ListJuiceFsSyncJob",
                                                   R"("WorkspaceId":"ws","MaxResults":0)");
  // Jobs has to be tested before it is dereferenced, and the ASSERT form ends the test if it is
  // not set. MaxResults 0 in the request does not mean an empty page: the job is still listed.
  ASSERT_TRUE(jobs.Data.Jobs);
  ASSERT_EQ(jobs.Data.Jobs->size(), 1u);
  EXPECT_EQ(jobs.Data.Jobs->at(0).Status, "Finished");
  auto volumes = answer<datas::ListJuiceFsRsp>("ListJuiceFs", R"("WorkspaceId":"ws")");
  ASSERT_TRUE(volumes.Data.JuiceFss);
  EXPECT_EQ(volumes.Data.JuiceFss->at(0).Token, "tok-secret");
  EXPECT_EQ(volumes.Data.TotalCount, 1);
}

// Whatever a script sends, the answer is an envelope with a non-zero Code.
TEST_F(ServiceRouter, BadRequestsGetClearEnvelopes) {
  // Each request is signed with the right key, so the refusals come from the action or its fields.
  // The codes separate the causes: 404 for an action or volume that does not exist, 400 for a
  // missing or malformed field, 403 for a body secret that differs from the signing key.
  struct Case {
    std::string action;
    std::string fields;
    std::int64_t code;
    std::string message;
  } cases[] = {
      {"StopEverything", R"("WorkspaceId":"ws")", 404, "unknown action: StopEverything"},
      {"GetFlinkJobRun", R"("JobRunId":"jr-1")", 400, "WorkspaceId is required"},
      {"ListRayJobRuns", R"("WorkspaceId":"ws","MaxResults":"ten")", 400, "invalid request body: "},
      {"CancelRayJobRun", R"("WorkspaceId":"ws","JobRunIds":[])", 400, "JobRunIds is required"},
      {"CancelFlinkJobRun", R"("WorkspaceId":"ws","JobRunIds":[{"JobRunId":"a","JobType":"ray"}])",
       400, R"x(JobType "ray" does not match CancelFlinkJobRun (expected "flink"))x"},
      {"StartFlinkJobRun", R"("WorkspaceId":"ws","AccessKeyId":"AKID","AccessKeySecret":"x")", 403,
       "AccessKeySecret does not match the signing key"},
      {"DeleteJuiceFs", R"("WorkspaceId":"ws","JuiceFsId":"jfs-x")", 404,
       "JuiceFs not found: jfs-x"},
      {"CreateJuiceFs",
       R"("WorkspaceId":"ws","AccessKeyId":"AKID","AccessKeySecret":"secret-key","Name":"")", 400,
       "Name is required"},
  };
  for (const auto& c : cases) {
    auto got = answer<datas::HttpResponse>(c.action, c.fields);
    EXPECT_EQ(got.Code, c.code) << c.action;
    // rfind with position 0 can match only at the start, so this is a prefix check. It lets a row
    // give "invalid request body: " without fixing the decoder's detail that follows.
    EXPECT_EQ(got.Message.rfind(c.message, 0), 0u) << c.action << ": " << got.Message;
  }
  // call always builds an object, so these bodies go through signedPost. They cover valid JSON
  // that is not an object, text that does not parse, an empty body, and an Action of the wrong
  // type; all must give the same kind of message.
  for (std::string body : {"null", "[]", "\"text\"", "{", "", "{\"Action\":7}"}) {
    datas::HttpResponse got;
    ASSERT_TRUE(datas::Convert(router.Handle(signedPost("ListFlinkJobRuns", body)).body, got))
        << body;
    EXPECT_EQ(got.Code, 400) << body;
    EXPECT_EQ(got.Message.rfind("invalid JSON body: ", 0), 0u) << body << ": " << got.Message;
  }
}

TEST_F(ServiceRouter, VolumeNamesAreUniqueAndFaultsReachNewActions) {
  const std::string create =
      R"("WorkspaceId":"ws","AccessKeyId":"AKID","AccessKeySecret":"secret-key","Name":"v")";
  EXPECT_EQ(answer<datas::HttpResponse>("CreateJuiceFs", create).Code, 0);
  // The same body is sent twice: the first creates the volume, the second meets its name and gets
  // 409.
  auto duplicate = answer<datas::HttpResponse>("CreateJuiceFs", create);
  EXPECT_EQ(duplicate.Code, 409);
  EXPECT_EQ(duplicate.Message, "JuiceFs name already exists: v");

  router.Handle(
      admin("/admin/fault",
            R"({"action":"ListFlinkJobRuns","mode":"code","code":5001,"message":"busy"})"));
  // The fault's own code and message arrive in the envelope in place of the list.
  auto faulty = answer<datas::ListFlinkJobRsp>("ListFlinkJobRuns", R"("WorkspaceId":"ws")");
  EXPECT_EQ(faulty.Code, 5001);
  EXPECT_EQ(faulty.Message, "busy");
}

// A switch names what it refuses: a key none of its fields takes, an action the service does
// not have. Keys match as the decoder matches them, without regard to case.
TEST_F(ServiceRouter, SwitchesRefuseUnknownKeysAndActions) {
  // The messages keep the backslashes before their quotes because they are compared with the raw
  // JSON text of the answer, where quotes are escaped.
  struct Case {
    const char* path;
    const char* body;
    const char* message;  // empty: accepted
  } cases[] = {
      {"/admin/fault", R"({"action":"GetJobRun","mode":"code","code":5001,"cnt":1})",
       R"(unknown key \"cnt\")"},
      {"/admin/fault", R"({"action":"GetJobRn","mode":"close"})",
       R"(unknown action \"GetJobRn\" (an API action, or * for every action))"},
      {"/admin/fault", R"({"Action":"GetJobRun","MODE":"close","count":1})", ""},
      {"/admin/fault", R"({"action":"*","mode":"delay","delay_ms":1,"count":1})", ""},
      {"/admin/clock", R"({"advance":5})", R"(unknown key \"advance\")"},
      {"/admin/log", R"({"run":"jr-x","line":5})", R"(unknown key \"line\")"},
      {"/admin/run", R"({"engine":"flink","JobRunId":"jr-k","final":"Failed"})",
       R"(unknown key \"final\")"},
      {"/admin/run",
       R"({"engine":"flink","JobRunId":"jr-k","final_state":"Failed","lines":3,"Name":"n"})", ""},
      // A field of another engine's run: one body sets up runs of every engine.
      {"/admin/run", R"({"engine":"flink","JobRunId":"jr-g","GpuResourceUsage":1})", ""},
      {"/admin/volume", R"({"Name":"v","StorageSise":"1Gi"})", R"(unknown key \"StorageSise\")"},
      {"/admin/sync-job", R"({"JobId":"j","Extra":{"a":[1,{"b":2}]},"JuiceFsName":"v"})",
       R"(unknown key \"Extra\")"},
  };
  // All rows share one router, but the loop makes no API call, so the faults set by accepted rows
  // are never triggered and cannot disturb later rows.
  for (const auto& c : cases) {
    Outgoing out = router.Handle(admin(c.path, c.body));
    if (*c.message == '\0') {
      EXPECT_EQ(out.status, 200) << c.path << " " << c.body << ": " << out.body;
      continue;
    }
    EXPECT_EQ(out.status, 400) << c.body;
    // Doubled braces are how fmt writes a literal brace, so the last part becomes an empty Data
    // object. RequestId is empty, as the admin helper sends no request id.
    EXPECT_EQ(out.body, fmt::format(R"({{"Code":400,"Message":"{}","RequestId":"","Data":{{}}}})",
                                    c.message));
  }
}

TEST_F(ServiceRouter, AdminRunRefusesAnUnknownEngine) {
  Outgoing out = router.Handle(admin("/admin/run", R"({"engine":"storm"})"));
  EXPECT_EQ(out.status, 400);
  // The names in the rows' order, the last after "or" (each row's name is checked below).
  const std::string names = EngineNames();
  // The first two names are fixed here, so putting another engine ahead of them in the table fails
  // this check, while one appended at the end passes as long as it comes after "or".
  EXPECT_TRUE(names.starts_with("spark, flink")) << names;
  EXPECT_TRUE(names.ends_with(" or " + std::string(datas::kJobEngines.back().name))) << names;
  EXPECT_EQ(out.body, R"x({"Code":400,"Message":"unknown engine \"storm\" ()x" + names +
                          ")\","
                          R"("RequestId":"","Data":{}})");
  // The clock can only be moved forward; a negative step is refused.
  EXPECT_EQ(router.Handle(admin("/admin/clock", R"({"advance_ms":-1})")).status, 400);
}

// Every row of the job engines reaches the service: a run submitted through the row's start
// action is got, listed and cancelled through its other actions, and only under its own name.
TEST_F(ServiceRouter, EveryJobEngineRowIsServedThroughItsActions) {
  using Answer = datas::Envelope<datas::CommonResponseBody>;
  // The loop reads the table itself, so a new row is tested without any change here. Runs of
  // earlier rows stay in the router while later rows are checked.
  for (const datas::JobEngineFacts& row : datas::kJobEngines) {
    // Adds the engine's name to any failure below, since the checks themselves do not print it.
    SCOPED_TRACE(std::string(row.name));
    const datas::RunActionNames& names = row.actions;
    auto started = answer<Answer>(std::string(names.start),
                                  R"("WorkspaceId":"ws","AccessKeyId":"AKID",)"
                                  R"("AccessKeySecret":"secret-key","ReleaseVersion":"1")");
    const std::string id = started.Data.JobRunId;
    ASSERT_EQ(started.Code, 0);
    ASSERT_FALSE(id.empty());
    const std::string target = R"("WorkspaceId":"ws","JobRunId":")" + id + "\"";
    EXPECT_EQ(answer<datas::AnswerHead>(std::string(names.get), target).Code, 0);
    auto listed = router.Handle(call(std::string(names.list), R"("WorkspaceId":"ws")"));
    // Searching the raw text for the id avoids needing a different list record for each engine.
    EXPECT_NE(listed.body.find(id), std::string::npos) << listed.body;
    auto cancel = [&](std::string_view job_type) {
      return answer<datas::AnswerHead>(
          std::string(names.cancel),
          fmt::format(R"("WorkspaceId":"ws","JobRunIds":[{{"JobRunId":"{}","JobType":"{}"}}])", id,
                      job_type));
    };
    // The wrong type must belong to another engine, so the ray row uses spark and every other row
    // uses ray. It is tried before the right type, while the run has not been cancelled yet.
    EXPECT_EQ(cancel(row.name == "ray" ? "spark" : "ray").Code, 400);
    EXPECT_EQ(cancel(row.name).Code, 0);
    // The name must lead back to the same enum value, so the table and the name lookup cannot
    // drift apart.
    EXPECT_EQ(EngineFromName(row.name), row.engine);
    EXPECT_NE(EngineNames().find(row.name), std::string::npos);
  }
}

// A run given an ending is polled by the client many times over: every engine's Get and list
// report the given state until the service's clock has passed the duration, then the ending.
TEST_F(ServiceRouter, AdminRunEndsInItsFinalStateAfterItsDuration) {
  struct Case {
    std::string engine, get, list, final_state;
  } cases[] = {
      {"spark", "GetJobRun", "ListJobRuns", "Failed"},
      {"flink", "GetFlinkJobRun", "ListFlinkJobRuns", "Canceled"},
      {"ray", "GetRayJobRun", "ListRayJobRuns", "Stopped"},
  };
  for (const auto& c : cases) {
    const std::string id = "jr-" + c.engine;
    Outgoing made = router.Handle(
        admin("/admin/run", fmt::format(R"({{"engine":"{}","JobRunId":"{}","final_state":"{}",)"
                                        R"("duration_ms":3000}})",
                                        c.engine, id, c.final_state)));
    ASSERT_EQ(made.status, 200) << made.body;
    // One poll: gets the run, checks that the list shows the same state, and returns state and end
    // time joined by a bar. A running run gives "Running|" because its end time is still empty.
    auto shown = [&] {
      Outgoing got = router.Handle(call(c.get, R"("WorkspaceId":"ws","JobRunId":")" + id + "\""));
      Outgoing listed = router.Handle(call(c.list, R"("WorkspaceId":"ws","MaxResults":1)"));
      EXPECT_EQ(got.status, 200) << got.body;
      datas::GetFlinkJobRunRsp run;  // the shared block reads the same in every engine
      EXPECT_TRUE(datas::Convert(got.body, run)) << got.body;
      // The spark list calls the state AppStatus where the other two call it State; the Get
      // answers need no such distinction.
      std::string key = c.engine == "spark" ? "\"AppStatus\":\"" : "\"State\":\"";
      EXPECT_NE(listed.body.find(key + run.Data.State + "\""), std::string::npos)
          << c.engine << ": " << listed.body;
      return run.Data.State + "|" + run.Data.EndTime;
    };
    // Polling fifty times shows that requests alone do not push the run to its ending. From the
    // second case on, the clock has already moved 3000 ms or more, so this also shows that a run's
    // duration is counted from its own creation.
    for (int poll = 0; poll < 50; ++poll) ASSERT_EQ(shown(), "Running|") << c.engine;
    ASSERT_EQ(router.Handle(admin("/admin/clock", R"({"advance_ms":3000})")).status, 200);
    for (int poll = 0; poll < 50; ++poll) {
      std::string ended = shown();
      // The end time is not compared in full. Requiring "20", the start of the year, after the bar
      // is enough to fail an empty one.
      ASSERT_TRUE(ended.starts_with(c.final_state + "|20")) << c.engine << ": " << ended;
    }
  }
}

TEST_F(ServiceRouter, AdminRunRefusesABadEnding) {
  // The allowed range is 0 to 600000, so -1 and 600001 sit just outside either end. A number given
  // as a string, or a string given as a number, fails earlier, in decoding, and gets the JSON
  // message instead.
  struct Case {
    std::string body, message;
  } cases[] = {
      {R"({"duration_ms":1000})", "duration_ms needs final_state: the state the run ends in"},
      {R"({"final_state":"Failed","duration_ms":-1})", "duration_ms must be 0 to 600000"},
      {R"({"final_state":"Failed","duration_ms":600001})", "duration_ms must be 0 to 600000"},
      {R"({"engine":"ray","final_state":7})", "invalid JSON body: "},
      {R"({"final_state":"Failed","duration_ms":"5"})", "invalid JSON body: "},
  };
  for (const auto& c : cases) {
    Outgoing out = router.Handle(admin("/admin/run", c.body));
    EXPECT_EQ(out.status, 400) << c.body;
    datas::HttpResponse got;
    ASSERT_TRUE(datas::Convert(out.body, got)) << out.body;
    EXPECT_EQ(got.Code, 400) << c.body;
    // Only the beginning is compared, because the decoder adds its own detail after "invalid JSON
    // body: ".
    EXPECT_TRUE(got.Message.starts_with(c.message)) << c.body << ": " << got.Message;
  }
  // Nothing was created by a refused request.
  EXPECT_EQ(
      answer<datas::ListJobRunsResponse>("ListJobRuns", R"("WorkspaceId":"ws")").Data.TotalCount,
      0);
}

// A status fault answers with the HTTP status under an envelope that claims success, for as
// many calls as it was given, then the action answers as before.
TEST_F(ServiceRouter, StatusFaultAnswersWithTheStatusForItsCount) {
  // A second router whose fault comes from the command line form and is active from the start.
  // Keeping it apart from the fixture's router means the faults set through the admin switch
  // cannot mix with it.
  Router flagged{[] {
                   auto o = options();
                   o.faults.push_back(*ParseFaultFlag("GetRayJobRun=status:502"));
                   return o;
                 }(),
                 "http://svc"};
  struct Case {
    std::string fault;  // body of POST /admin/fault; empty: the flag above
    std::string action;
    int status;
    int calls;  // how many calls the fault answers; 0: every one
    std::string retry_after;
  } cases[] = {
      {R"({"action":"GetFlinkJobRun","mode":"status","code":503,"count":2})", "GetFlinkJobRun", 503,
       2, ""},
      {R"({"action":"*","mode":"status","code":429,"count":1})", "ListJobRuns", 429, 1, "1"},
      {R"({"action":"ListRayJobRuns","mode":"status","code":500})", "ListRayJobRuns", 500, 0, ""},
      {"", "GetRayJobRun", 502, 0, ""},
  };
  for (const auto& c : cases) {
    Router& target = c.fault.empty() ? flagged : router;
    if (!c.fault.empty()) {
      ASSERT_EQ(target.Handle(admin("/admin/fault", c.fault)).status, 200) << c.fault;
    }
    const std::string fields = R"("WorkspaceId":"ws","JobRunId":"jr-none")";
    // A fault without a count has no end, so five calls stand in for "every one" and the call
    // after the loop is a sixth that must still fail. With a count of 2, two calls fail here and
    // the third must succeed.
    for (int i = 0; i < (c.calls == 0 ? 5 : c.calls); ++i) {
      Outgoing out = target.Handle(call(c.action, fields));
      EXPECT_EQ(out.status, c.status) << c.action;
      // Code is 0 even though the HTTP status is an error, so a client that reads only the
      // envelope would take this for success.
      EXPECT_EQ(out.body, R"({"Code":0,"Message":"service busy","RequestId":"rid-1","Data":{}})");
      std::string retry;
      for (const auto& [name, value] : out.headers) {
        if (name == "Retry-After") retry = value;
      }
      // Only the 429 row expects a Retry-After header. For the others the string stays empty,
      // which means the header is absent or blank.
      EXPECT_EQ(retry, c.retry_after) << c.action;
    }
    Outgoing after = target.Handle(call(c.action, fields));
    if (c.calls > 0) {
      // The HTTP status is 200 although no run is called jr-none: a missing run is reported in the
      // envelope, not by the status.
      EXPECT_EQ(after.status, 200) << c.action;
      EXPECT_TRUE(after.headers.empty()) << c.action;
    } else {
      EXPECT_EQ(after.status, c.status) << c.action;
    }
  }
  // The ListRayJobRuns fault has no count and would go on for good, so the 200 that follows proves
  // that clearing removed it.
  router.Handle(admin("/admin/fault/clear", ""));
  EXPECT_EQ(router.Handle(call("ListRayJobRuns", R"("WorkspaceId":"ws")")).status, 200);

  // 399 and 600 lie just outside the accepted range of 400 to 599.
  for (std::string code : {"200", "399", "600", "-503", "\"503\""}) {
    Outgoing out = router.Handle(
        admin("/admin/fault", R"({"action":"GetJobRun","mode":"status","code":)" + code + "}"));
    EXPECT_EQ(out.status, 400) << code;
    // The quoted code is a string, not a number out of range, so only its 400 status is checked
    // and not the range message.
    if (code.starts_with('"')) continue;
    EXPECT_NE(
        out.body.find("mode status wants an HTTP status from 400 to 599 as its code, got " + code),
        std::string::npos)
        << out.body;
  }
}

// Any web page in the user's browser can send requests here; the switches must answer none.
TEST(ServiceAdminGuard, OnlyLocalProgramsWithJsonReachTheSwitches) {
  // This router gets a real loopback address with a port, unlike the fixture's, because the Origin
  // rows are judged against the service's own scheme, host and port.
  Router router{options(), "http://127.0.0.1:8080"};
  const std::string fault = R"({"action":"GetJobRun","mode":"code","code":5001})";
  using Headers = std::vector<std::pair<std::string, std::string>>;
  const std::pair<std::string, std::string> json{"Content-Type", "application/json"};
  // A Host or Origin that is not the service's own gives 403, and a body not declared as JSON
  // gives 415. A request without any Host header is accepted.
  struct Case {
    const char* what;
    Headers headers;
    int status;
  } cases[] = {
      {"loopback host", {{"Host", "127.0.0.1:8080"}, json}, 200},
      {"localhost and a charset",
       {{"Host", "LOCALHOST:8080"}, {"Content-Type", "Application/JSON; charset=utf-8"}},
       200},
      {"no host at all", {json}, 200},
      {"the service's own origin",
       {{"Host", "127.0.0.1:8080"}, {"Origin", "http://127.0.0.1:8080"}, json},
       200},
      {"own origin under localhost",
       {{"Host", "localhost:8080"}, {"Origin", "http://localhost:8080"}, json},
       200},
      {"foreign host", {{"Host", "evil.example"}, json}, 403},
      {"rebound host with loopback port", {{"Host", "evil.example:8080"}, json}, 403},
      {"foreign origin",
       {{"Host", "127.0.0.1:8080"}, {"Origin", "https://evil.example"}, json},
       403},
      {"null origin", {{"Host", "127.0.0.1:8080"}, {"Origin", "null"}, json}, 403},
      {"loopback origin, other port",
       {{"Host", "127.0.0.1:8080"}, {"Origin", "http://127.0.0.1:3000"}, json},
       403},
      {"loopback origin, other scheme",
       {{"Host", "127.0.0.1:8080"}, {"Origin", "https://127.0.0.1:8080"}, json},
       403},
      {"second origin foreign",
       {{"Host", "127.0.0.1:8080"},
        {"Origin", "http://127.0.0.1:8080"},
        {"Origin", "http://evil.example"},
        json},
       403},
      {"text/plain body", {{"Host", "127.0.0.1:8080"}, {"Content-Type", "text/plain"}}, 415},
      {"form body",
       {{"Host", "127.0.0.1:8080"}, {"Content-Type", "application/x-www-form-urlencoded"}},
       415},
      {"json-like type", {{"Host", "127.0.0.1:8080"}, {"Content-Type", "application/jsonp"}}, 415},
      {"no content type", {{"Host", "127.0.0.1:8080"}}, 415},
  };
  for (const auto& c : cases) {
    // Clears the fault of the previous row. It has no count, so it would otherwise still answer
    // the GetJobRun below and make a refused row look accepted.
    router.Handle(admin("/admin/fault/clear", "", {{"Host", "127.0.0.1"}, json}));
    Outgoing out = router.Handle(admin("/admin/fault", fault, c.headers));
    EXPECT_EQ(out.status, c.status) << c.what << ": " << out.body;
    // A refused switch changed nothing.
    Outgoing get = router.Handle(call("GetJobRun", R"("WorkspaceId":"ws","JobRunId":"none")"));
    // Both sides are booleans: 5001 must appear in the answer exactly when the switch was
    // accepted, so a refusal that still set the fault would fail here.
    EXPECT_EQ(get.body.find("5001") != std::string::npos, c.status == 200) << c.what;
  }
  Incoming list;
  list.method = "GET";
  list.path = list.target = "/admin/requests";
  list.headers = {{"Host", "evil.example"}};
  // Reading the journal is guarded as well as changing things: a foreign Host, and then a foreign
  // Origin under a good Host, are both refused.
  EXPECT_EQ(router.Handle(list).status, 403);
  list.headers = {{"Host", "127.0.0.1"}, {"Origin", "http://evil.example"}};
  EXPECT_EQ(router.Handle(list).status, 403);
  // With a loopback Host and no Origin the same request passes, and it needs no Content-Type,
  // since a GET carries no body to declare.
  list.headers = {{"Host", "127.0.0.1"}};
  Outgoing journal = router.Handle(list);
  EXPECT_EQ(journal.status, 200);
  // The GetJobRun calls made in the loop above are in the journal; clearing the faults did not
  // empty it.
  EXPECT_NE(journal.Text().find("GetJobRun"), std::string::npos);
  EXPECT_EQ(router
                .Handle(admin("/admin/clock", R"({"advance_ms":1})",
                              {{"Host", "127.0.0.1"}, {"Content-Type", "text/plain"}}))
                .body,
            R"({"Code":415,"Message":"the admin switches take a body of type application/json",)"
            R"("RequestId":"","Data":{}})");
}

}  // namespace
}  // namespace service
