// Where a run's settings come from (profiles, folders, the CUMULANE_* variables), and the
// actions on them: --show-config, --doctor and --init-config.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "support/loopback.h"

namespace {

namespace fs = std::filesystem;
using e2e::RunProgram;
using e2e::RunResult;
using e2e::Service;
using e2e::TempDir;
using e2e::WriteFile;

// This pair differs from the harness's own, so a request signed with it suits service b and not
// service a. The precedence test also searches each run's output for kSecretB, so the text has to
// be distinctive enough not to turn up by chance.
constexpr const char* kKeyB = "AKIDB";
constexpr const char* kSecretB = "secret-of-b";

// The values go between quotes without escaping, so an argument holding a quote or a backslash
// would break the file. Region and workspace are the same for both services; only endpoint and key
// pair tell them apart.
std::string connectionText(const std::string& endpoint, const std::string& id,
                           const std::string& secret) {
  return "[Properties]\nAccessKeyId = \"" + id + "\"\nAccessKeySecret = \"" + secret +
         "\"\nRegion = \"" + e2e::kRegion + "\"\nEndpoint = \"" + endpoint +
         "\"\nWorkspaceId = \"ws-e2e\"\n";
}

void writeFolder(const fs::path& dir, const std::string& connection) {
  fs::create_directories(dir);
  WriteFile(dir / "connection.properties", connection);
  // fs::permissions without an option replaces the whole mode, which leaves 0600 whatever the
  // umask was. A file that others can read would make the client add a warning to standard error,
  // and MissingFileSaysWhereItLooked and its neighbours compare such output closely.
  fs::permissions(dir / "connection.properties", fs::perms::owner_read | fs::perms::owner_write);
  WriteFile(dir / "appversion", "1.0.0\n");
}

// Two services with different key pairs, and settings folders pointing at each: ../conf and
// a folder "a" hold A's, a folder "b" B's; profiles pa and pb likewise.
class Sources {
 public:
  // Both services are members and so are running before the body asks for their endpoints. The
  // work folder must exist because runs start in it and find ../conf relative to it. Neither
  // ../conf nor the default profile is written here: a test adds them when its case needs them.
  Sources() : b_({"--access-key-id", kKeyB, "--access-key-secret", kSecretB}) {
    fs::create_directories(work());
    a_text_ = connectionText(a_.endpoint(), e2e::kAccessKeyId, e2e::kAccessKeySecret);
    b_text_ = connectionText(b_.endpoint(), kKeyB, kSecretB);
    writeFolder(dir_.path() / "a", a_text_);
    writeFolder(dir_.path() / "b", b_text_);
    writeFolder(profiles() / "pa", a_text_);
    writeFolder(profiles() / "pb", b_text_);
  }
  fs::path work() const { return dir_.path() / "work"; }
  fs::path conf() const { return dir_.path() / "conf"; }
  fs::path home() const { return dir_.path() / "home"; }
  fs::path profiles() const { return home() / ".config" / "cumulane"; }
  std::string folder(const std::string& name) const { return (dir_.path() / name).string(); }
  // The two fallback folders point at different services on purpose: ../conf leads to A and the
  // default profile to B. With both present, the service reached therefore tells which folder won.
  void WriteConf() const { writeFolder(conf(), a_text_); }
  void WriteDefault() const { writeFolder(profiles() / "default", b_text_); }
  const Service& a() const { return a_; }
  const Service& b() const { return b_; }

  RunResult Run(const std::vector<std::string>& args,
                std::map<std::string, std::string> env) const {
    // emplace adds HOME only when the caller gave none. It points into the temporary directory, so
    // profile names resolve to the folders built by the constructor. The map is taken by value, so
    // the caller's copy stays unchanged.
    env.emplace("HOME", home().string());
    return RunProgram(CUMULANE_SUBMIT_BIN, args, work(), env);
  }
  // "A", "B" or "none": which service the run's requests reached.
  std::string Reached() const {
    // Both journals are read before either is cleared. Clearing makes each call cover only the
    // runs since the previous one, so call this once per run: a second call would answer "none".
    // It can also return "both", which no case expects.
    bool to_a = !a_.Requests().empty(), to_b = !b_.Requests().empty();
    a_.Admin("POST", "/admin/requests/clear");
    b_.Admin("POST", "/admin/requests/clear");
    if (to_a && to_b) return "both";
    return to_a ? "A" : to_b ? "B" : "none";
  }

 private:
  TempDir dir_;
  Service a_;
  Service b_;
  std::string a_text_, b_text_;
};

TEST(SettingsE2E, OnePrecedenceChoosesTheService) {
  Sources s;
  const std::map<std::string, std::string> key_b{{"CUMULANE_ACCESS_KEY_ID", kKeyB},
                                                 {"CUMULANE_ACCESS_KEY_SECRET", kSecretB},
                                                 {"CUMULANE_ENDPOINT", s.b().endpoint()}};
  auto with = [&](std::map<std::string, std::string> env,
                  const std::map<std::string, std::string>& more) {
    env.insert(more.begin(), more.end());
    return env;
  };
  const std::string missing_profile = (s.profiles() / "nope").string();
  struct Case {
    std::string name;
    bool conf, default_profile;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string reached;
    std::string out = {};  // for a run that fails: its whole standard output
    std::string err = {};  // a line standard error holds
  } cases[] = {
      {"../conf", true, false, {}, {}, "A", "", ""},
      {"SPARK_CONF_DIR over ../conf", true, false, {}, {{"SPARK_CONF_DIR", s.folder("b")}}, "B"},
      {"CUMULANE_CONFIG_DIR over SPARK_CONF_DIR",
       true,
       false,
       {},
       {{"SPARK_CONF_DIR", s.folder("a")}, {"CUMULANE_CONFIG_DIR", s.folder("b")}},
       "B"},
      {"CUMULANE_PROFILE over CUMULANE_CONFIG_DIR",
       true,
       false,
       {},
       {{"CUMULANE_CONFIG_DIR", s.folder("a")}, {"CUMULANE_PROFILE", "pb"}},
       "B"},
      {"--profile over CUMULANE_PROFILE",
       true,
       false,
       {"--profile", "pb"},
       {{"CUMULANE_PROFILE", "pa"}},
       "B"},
      // The base directory rules ignore a relative XDG_CONFIG_HOME: HOME's folder stands.
      {"a relative XDG_CONFIG_HOME",
       true,
       false,
       {"--profile", "pb"},
       {{"XDG_CONFIG_HOME", "x"}},
       "B"},
      {"key pair over a folder",
       true,
       false,
       {},
       with(key_b, {{"SPARK_CONF_DIR", s.folder("a")}}),
       "B"},
      {"--profile over the key pair",
       true,
       false,
       {"--profile", "pa"},
       key_b,
       "A",
       "",
       "--profile pa overrides CUMULANE_ACCESS_KEY_ID, CUMULANE_ACCESS_KEY_SECRET, "
       "CUMULANE_ENDPOINT\n"},
      {"default profile without ../conf", false, true, {}, {}, "B"},
      {"../conf before the default profile", true, true, {}, {}, "A"},
      {"the variables alone",
       false,
       false,
       {},
       with(key_b, {{"CUMULANE_REGION", e2e::kRegion}, {"CUMULANE_WORKSPACE_ID", "ws-e2e"}}),
       "B"},
      {"CUMULANE_PROFILE with the key pair",
       true,
       false,
       {},
       with(key_b, {{"CUMULANE_PROFILE", "pa"}}),
       "none",
       "加载连接失败：CUMULANE_PROFILE=pa and CUMULANE_ACCESS_KEY_ID with "
       "CUMULANE_ACCESS_KEY_SECRET both give a key pair: unset one of them, or choose with "
       "--profile\n"},
      {"one key alone",
       true,
       false,
       {},
       {{"CUMULANE_ACCESS_KEY_SECRET", kSecretB}},
       "none",
       "加载连接失败：CUMULANE_ACCESS_KEY_ID and CUMULANE_ACCESS_KEY_SECRET go together: only "
       "CUMULANE_ACCESS_KEY_SECRET is set\n"},
      {"a missing profile",
       true,
       false,
       {"--profile", "nope"},
       {},
       "none",
       "加载连接失败：profile nope: no folder " + missing_profile + "\n"},
      {"a line break in a header's value",
       true,
       false,
       {},
       {{"CUMULANE_REGION", "r1\r\nX-Added: 1"}},
       "none",
       "加载连接失败：CUMULANE_REGION holds a control character, which a request header cannot "
       "carry\n"},
      {"a profile that is a path",
       true,
       false,
       {"--profile", "../b"},
       {},
       "none",
       "加载连接失败：profile \"../b\": a profile is a folder name, without \"/\" and not "
       "starting with \".\"\n"},
      {"SPARK_CONF_DIR naming no folder",
       false,
       true,
       {},
       {{"SPARK_CONF_DIR", s.folder("gone")}},
       "none",
       "加载连接失败：open " + s.folder("gone") +
           "/connection.properties: no such file or directory\n",
       "looked for " + s.folder("gone") + "/connection.properties (SPARK_CONF_DIR)"},
  };
  for (const Case& c : cases) {
    fs::remove_all(s.conf());
    fs::remove_all(s.profiles() / "default");
    if (c.conf) s.WriteConf();
    if (c.default_profile) s.WriteDefault();
    std::vector<std::string> args{"--list", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = s.Run(args, c.env);
    EXPECT_EQ(s.Reached(), c.reached) << c.name << "\n" << r.out << r.err;
    EXPECT_EQ(r.status, c.reached == "none" ? 1 : 0) << c.name;
    if (!c.out.empty()) {
      EXPECT_EQ(r.out, c.out) << c.name;
    }
    if (!c.err.empty()) {
      EXPECT_NE(r.err.find(c.err), std::string::npos) << c.name << ": " << r.err;
    }
    EXPECT_EQ((r.out + r.err).find(kSecretB), std::string::npos) << c.name;
  }
}

TEST(SettingsE2E, MissingFileSaysWhereItLooked) {
  Sources s;  // no ../conf, no default profile, no variables
  RunResult r = s.Run({"--list"}, {});
  EXPECT_EQ(r.status, 1);
  // The error goes to standard output and the hint about where settings are looked for to standard
  // error. The ../conf path is printed relative to the working directory, while the default
  // profile's path is absolute because it is built from HOME.
  EXPECT_EQ(r.out,
            "加载连接失败：open ./../conf/connection.properties: no such file or directory\n");
  EXPECT_EQ(r.err,
            "looked for ./../conf/connection.properties (../conf); the settings folder is chosen "
            "by --profile NAME, CUMULANE_PROFILE, CUMULANE_CONFIG_DIR or SPARK_CONF_DIR, else "
            "../conf, then " +
                s.profiles().string() + "/default\n");
}

TEST(SettingsE2E, ShowConfigNamesEachSource) {
  e2e::Workspace ws;
  // --show-config succeeds although the endpoint is a port where DoctorChecksEachFailOnTheirOwn
  // expects a refused connection: printing the settings needs no service.
  ws.WriteStandardConnection("http://127.0.0.1:1");
  const std::string file = ws.conf().string() + "/connection.properties";
  const std::string version = ws.conf().string() + "/appversion";
  // One variable replaces one setting. Region must show the variable as its source while its
  // neighbours still show the file.
  std::map<std::string, std::string> env{{"CUMULANE_REGION", "r-env"}};
  RunResult r = ws.Submit({"--show-config"}, env);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  std::string from = "SPARK_CONF_DIR (" + file + ")";
  // Each column is as wide as its longest cell plus two blanks: "AccessKeySecret" has 15
  // characters and gives 17, the endpoint has 18 and gives 20. Changing the endpoint's length
  // moves the SOURCE column in every row. EngineType is not set, yet keeps its row with an empty
  // value.
  EXPECT_EQ(r.out,
            "SETTING          VALUE               SOURCE\n"
            "AccessKeyId      AKIDE2E             " +
                from + "\n" + "AccessKeySecret  ******              " + from + "\n" +
                "Region           r-env               CUMULANE_REGION\n"
                "Endpoint         http://127.0.0.1:1  " +
                from + "\n" + "WorkspaceId      ws-e2e              " + from + "\n" +
                "ReleaseVersion   3.4.3               " + from + "\n" +
                "EngineType                           " + from + "\n" +
                "AppVersion       1.0.0               SPARK_CONF_DIR (" + version + ")\n");
  EXPECT_EQ(r.err, "");
  RunResult json = ws.Submit({"--show-config", "--output", "json"}, env);
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(e2e::JsonAt(json.out, "/Region/Value"), "r-env");
  EXPECT_EQ(e2e::JsonAt(json.out, "/Region/Source"), "CUMULANE_REGION");
  EXPECT_EQ(e2e::JsonAt(json.out, "/AccessKeySecret/Value"), "******");
  EXPECT_EQ(e2e::JsonAt(json.out, "/AppVersion/Source"), "SPARK_CONF_DIR (" + version + ")");
  // The count matches the eight rows of the table, so a setting added to the output has to be
  // added to both expectations.
  EXPECT_EQ(e2e::JsonKeys(json.out).size(), 8u);
  // The log file is searched as well, since masking on the screen does not show that the log is
  // masked.
  std::string all = r.out + r.err + json.out + json.err + e2e::ReadFile(ws.work() / "log.log");
  EXPECT_EQ(all.find(e2e::kAccessKeySecret), std::string::npos);
}

TEST(SettingsE2E, WorldReadableFileIsWarnedAbout) {
  e2e::Workspace ws;
  ws.WriteStandardConnection("http://127.0.0.1:1");
  const fs::path file = ws.conf() / "connection.properties";
  // perm_options::add keeps the owner's bits. Without it the mode would become "others read"
  // alone, and the owner could lose access to the file that the run has to read.
  fs::permissions(file, fs::perms::others_read, fs::perm_options::add);
  RunResult r = ws.Submit({"--show-config"});
  EXPECT_EQ(r.status, 0);
  // The whole of standard error is compared, so the warning has to come exactly once and with
  // nothing beside it.
  EXPECT_EQ(r.err, "warning: " + file.string() +
                       " holds the key pair and every user of this machine can read it (chmod "
                       "600 " +
                       file.string() + ")\n");
  // The log of a run that sets nothing new holds no line more.
  for (const std::string& line : ws.Log()) EXPECT_EQ(line.find("warning"), std::string::npos);
}

// A settings file, or its folder, that others may change is warned about at every run and
// fails the doctor: whoever changes it chooses where the key pair goes.
TEST(SettingsE2E, FileOrFolderOthersCanChangeIsWarnedAbout) {
  Service service;
  struct Case {
    bool folder;
    fs::perms added;
  } cases[] = {{false, fs::perms::group_write}, {true, fs::perms::others_write}};
  for (const Case& c : cases) {
    e2e::Workspace ws;
    ws.WriteStandardConnection(service.endpoint());
    const fs::path file = ws.conf() / "connection.properties";
    const fs::path changed = c.folder ? ws.conf() : file;
    fs::permissions(changed, c.added, fs::perm_options::add);
    const std::string mode =
        fmt::format("{:04o}", static_cast<unsigned>(fs::status(changed).permissions()));
    RunResult r = ws.Submit({"--show-config"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, c.folder
                         ? "warning: " + ws.conf().string() +
                               " can be changed by other users of this machine, and " +
                               file.string() + " with it (chmod go-w " + ws.conf().string() + ")\n"
                         : "warning: " + file.string() +
                               " can be changed by other users of this machine, who then "
                               "choose where the key pair is sent (chmod go-w " +
                               file.string() + ")\n");
    RunResult doctor = ws.Submit({"--doctor"});
    EXPECT_EQ(doctor.status, 1) << doctor.out;
    EXPECT_NE(doctor.out.find(c.folder ? "fail file-mode: " + ws.conf().string() + " is " + mode +
                                             ": other users can replace " + file.string() +
                                             " (chmod go-w " + ws.conf().string() + ")\n"
                                       : "fail file-mode: " + file.string() + " is " + mode +
                                             ": other users can change the settings (chmod go-w " +
                                             file.string() + ")\n"),
              std::string::npos)
        << doctor.out;
    fs::permissions(changed, c.added, fs::perm_options::remove);
  }
}

// A password in the endpoint's address is masked wherever the address is shown or logged;
// the requests still go to it.
TEST(SettingsE2E, EndpointPasswordIsMasked) {
  Service service;
  e2e::Workspace ws;
  const std::string authority = service.endpoint().substr(7);
  ws.WriteStandardConnection("http://user:EPSECRET@" + authority + "/");
  const std::string shown = "http://user:******@" + authority + "/";
  RunResult config = ws.Submit({"--show-config"});
  EXPECT_NE(config.out.find("Endpoint         " + shown + "  "), std::string::npos) << config.out;
  RunResult json = ws.Submit({"--show-config", "--output", "json"});
  EXPECT_EQ(e2e::JsonAt(json.out, "/Endpoint/Value"), shown);
  RunResult doctor = ws.Submit({"--doctor"});
  EXPECT_EQ(doctor.status, 0) << doctor.out;
  EXPECT_NE(doctor.out.find("ok endpoint: " + shown + "\n"), std::string::npos) << doctor.out;
  RunResult list = ws.Submit({"--list", "1"}, {{"QZV_SPARK_SUBMIT_LOG_LEVEL", "0"}});
  EXPECT_EQ(list.status, 0) << list.out;
  RunResult dry = ws.Submit({"--list", "1", "--dry-run"});
  EXPECT_NE(dry.out.find("POST " + shown + "\n"), std::string::npos) << dry.out;
  e2e::Workspace closed;
  closed.WriteStandardConnection("http://user:EPSECRET@127.0.0.1:1/");
  RunResult failed = closed.Submit({"--list", "1"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_TRUE(
      failed.out.starts_with("正在执行【LIST】操作...\n执行【LIST】失败，错误信息：Post "
                             "\"http://user:******@127.0.0.1:1/\": "))
      << failed.out;
  std::string all = config.out + config.err + json.out + doctor.out + list.out + list.err +
                    dry.out + dry.err + failed.out + failed.err +
                    e2e::ReadFile(ws.work() / "log.log") + e2e::ReadFile(closed.work() / "log.log");
  EXPECT_EQ(all.find("EPSECRET"), std::string::npos) << all;
}

// An endpoint that cannot be sent is refused by the dry run as by a real call; one beyond ASCII
// is shown as it would be sent.
TEST(SettingsE2E, DryRunShowsTheEndpointAsSent) {
  e2e::Workspace ws;
  // The dry run keeps standard output for the request: the rest goes to standard error.
  struct Case {
    std::string endpoint;
    int status;
    std::string out, err;
  } cases[] = {
      {"http://127.0.0.1:1/a b", 1, "",
       "正在执行【LIST】操作...\n执行【LIST】失败，错误信息：parse \"http://127.0.0.1:1/a b\": "
       "invalid character in path\n"},
      {"http://127.0.0.1:1/api/\xc3\xbc-x", 0, "POST http://127.0.0.1:1/api/%C3%BC-x\n",
       "正在执行【LIST】操作...\ndry run: nothing was sent\n"},
  };
  for (const Case& c : cases) {
    ws.WriteStandardConnection(c.endpoint);
    RunResult r = ws.Submit({"--list", "1", "--dry-run"});
    EXPECT_EQ(r.status, c.status) << c.endpoint << "\n" << r.out;
    EXPECT_TRUE(c.out.empty() ? r.out.empty() : r.out.starts_with(c.out)) << r.out;
    EXPECT_EQ(r.err, c.err);
  }
}

// A proxy that answers every request with 502.
class FailingProxy {
 public:
  FailingProxy() {
    const test_support::LoopbackSocket socket = test_support::BindLoopback(SOCK_STREAM, 8);
    fd_ = socket.fd;
    port_ = socket.port;
    thread_ = std::thread([this] {
      for (;;) {
        int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0 || stop_) {
          if (c >= 0) ::close(c);
          return;
        }
        char buf[4096];
        (void)::recv(c, buf, sizeof buf, 0);
        const char answer[] =
            "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        (void)::send(c, answer, sizeof answer - 1, MSG_NOSIGNAL);
        ::close(c);
      }
    });
  }
  ~FailingProxy() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(SettingsE2E, ProxyErrorAnswerNamesTheProxy) {
  Service service;
  FailingProxy proxy;
  e2e::Workspace ws;
  ws.WriteStandardConnection(service.endpoint());
  // The URL carries a user and a password so that the test can check they are masked as ****
  // wherever the proxy is named. The service behind it is healthy, so the 502 can only be the
  // proxy's own.
  const std::string url = "http://user:pw@127.0.0.1:" + std::to_string(proxy.port());
  const std::string shown = "http://****@127.0.0.1:" + std::to_string(proxy.port());
  RunResult r = ws.Submit({"--list"}, {{"http_proxy", url}});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(
      r.err.find("the answer came through the proxy " + shown + " (from http_proxy): HTTP 502\n"),
      std::string::npos)
      << r.err;
  EXPECT_EQ((r.out + r.err).find("user:pw"), std::string::npos);
  RunResult doctor = ws.Submit({"--doctor"}, {{"http_proxy", url}});
  EXPECT_EQ(doctor.status, 1);
  // The proxy check passes because it only reports which proxy is in use and where that came from.
  // The 502 shows up later, in the auth check, which needs a real answer.
  EXPECT_NE(doctor.out.find("ok proxy: " + shown + " (from http_proxy)\n"), std::string::npos)
      << doctor.out;
  EXPECT_NE(doctor.out.find("fail auth: "), std::string::npos) << doctor.out;
  EXPECT_EQ(doctor.out.find("user:pw"), std::string::npos);
}

// The status each check of the doctor gave, by name.
std::map<std::string, std::string> statuses(const std::string& out) {
  // For "ok tls: verified" the blank is at 2 and the colon at 6, so the name is the 3 characters
  // from index 3 and the entry is tls = ok. Should a name come twice, the last line wins.
  std::map<std::string, std::string> found;
  std::size_t at = 0;
  while (at < out.size()) {
    std::size_t end = out.find('\n', at);
    // On a last line without a newline, end is npos and the length becomes huge; substr cuts it to
    // what is left, and the loop then stops before at is moved on.
    std::string line = out.substr(at, end - at);
    std::size_t blank = line.find(' '), colon = line.find(':');
    // A line counts only if a blank comes before its first colon. Other text is skipped, not
    // reported as an error.
    if (blank != std::string::npos && colon != std::string::npos && blank < colon) {
      found[line.substr(blank + 1, colon - blank - 1)] = line.substr(0, blank);
    }
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return found;
}

TEST(SettingsE2E, DoctorPassesOnAHealthySetUp) {
  Service service;
  e2e::Workspace ws;
  ws.WriteStandardConnection(service.endpoint());
  RunResult r = ws.Submit({"--doctor"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  std::map<std::string, std::string> all_ok;
  for (const char* name : {"client", "settings", "appversion", "key-pair", "file-mode", "endpoint",
                           "proxy", "dns", "tcp", "tls", "auth", "clock"}) {
    all_ok[name] = "ok";
  }
  EXPECT_EQ(statuses(r.out), all_ok) << r.out;
  // The client's own version comes first, from the program itself.
  EXPECT_TRUE(r.out.starts_with("ok client: cumulane-submit " CUMULANE_VERSION "\n")) << r.out;
  EXPECT_NE(r.out.find("ok clock: the service's clock agrees with this machine's\n"),
            std::string::npos)
      << r.out;
  RunResult json = ws.Submit({"--doctor", "--output", "json"});
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(e2e::JsonAt(json.out, "/0/Check"), "client");
  EXPECT_EQ(e2e::JsonAt(json.out, "/0/Detail"), "cumulane-submit " CUMULANE_VERSION);
  EXPECT_EQ(e2e::JsonAt(json.out, "/1/Check"), "settings");
  EXPECT_EQ(e2e::JsonAt(json.out, "/11/Check"), "clock");
  EXPECT_EQ(e2e::JsonAt(json.out, "/11/Status"), "ok");
  std::string all = r.out + r.err + json.out + e2e::ReadFile(ws.work() / "log.log");
  EXPECT_EQ(all.find(e2e::kAccessKeySecret), std::string::npos);
}

// Over https, the TLS check verifies the service with the authorities the run would use.
TEST(SettingsE2E, DoctorVerifiesTls) {
  e2e::TestAuthority authority;
  Service service({}, authority.Issue("server", "IP:127.0.0.1"));
  e2e::Workspace ws;
  ws.WriteStandardConnection(service.endpoint());
  const std::string bundle = authority.bundle().string();
  RunResult r = ws.Submit({"--doctor"}, {{"CURL_CA_BUNDLE", bundle}});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("ok tls: verified 127.0.0.1 (CA: " + bundle + " from CURL_CA_BUNDLE)\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(statuses(r.out)["auth"], "ok") << r.out;
}

// Each check's failure, provoked once: the check and the status it then gives.
TEST(SettingsE2E, DoctorChecksEachFailOnTheirOwn) {
  Service service;
  Service ahead({"--clock-offset-s", "600"});
  Service far_ahead({"--clock-offset-s", "1200"});
  Service days_ahead({"--clock-offset-s", "2246400"});
  Service no_envelope({"--fault", "ListJobRuns=null"});
  e2e::TestAuthority authority;
  std::string plain = service.endpoint();
  std::string tls_to_plain = "https" + plain.substr(4);
  struct Case {
    std::string name;
    std::string toml;  // empty: the standard file with `endpoint`
    std::string endpoint;
    std::string check, status;
    std::string detail;  // a pattern found in its line
    bool version = true;
  } cases[] = {
      {"bad toml", "[Properties]\nRegion = 1\n", "", "settings", "fail", "line 2, column 10"},
      {"no appversion", "", plain, "appversion", "fail", "no such file", false},
      {"empty secret", "[Properties]\nAccessKeyId = \"x\"\nEndpoint = \"" + plain + "\"\n", "",
       "key-pair", "fail", "AccessKeySecret is empty"},
      {"no URL", "", "ftp://127.0.0.1/", "endpoint", "fail", "no http:// or https:// address"},
      {"unknown host", "", "http://no-such-host.invalid/", "dns", "fail", "no-such-host.invalid"},
      {"closed port", "", "http://127.0.0.1:1", "tcp", "fail", "127.0.0.1:1"},
      {"TLS to a plain service", "", tls_to_plain, "tls", "fail", "CA: "},
      {"wrong secret",
       "[Properties]\nAccessKeyId = \"AKIDE2E\"\nAccessKeySecret = \"wrong\"\nEndpoint = \"" +
           plain + "\"\nRegion = \"" + e2e::kRegion + "\"\n",
       "", "auth", "fail", "refused"},
      // Whole seconds from the moment of sending to the answer's Date: a slow answer (under
      // the sanitizers, on a busy machine) adds a second or two.
      {"clock 10 minutes ahead", "", ahead.endpoint(), "clock", "warn", "10m[012]s ahead of"},
      {"clock 20 minutes ahead", "", far_ahead.endpoint(), "clock", "fail", "20m[012]s ahead of"},
      {"clock 26 days ahead", "", days_ahead.endpoint(), "clock", "fail",
       "^fail clock: the service's clock is 26 days ahead of this machine's$"},
      {"an answer of another shape", "", no_envelope.endpoint(), "auth", "warn",
       "^warn auth: the answer does not look like the service's$"},
  };
  for (const Case& c : cases) {
    e2e::Workspace ws;
    if (c.toml.empty()) {
      ws.WriteStandardConnection(c.endpoint);
    } else {
      ws.WriteConnection(c.toml);
    }
    if (!c.version) fs::remove(ws.conf() / "appversion");
    RunResult r = ws.Submit({"--doctor"}, {{"CURL_CA_BUNDLE", authority.bundle().string()}});
    EXPECT_EQ(r.status, c.status == "fail" ? 1 : 0) << c.name << "\n" << r.out;
    EXPECT_EQ(statuses(r.out)[c.check], c.status) << c.name << "\n" << r.out;
    std::string line = c.status + " " + c.check + ": ";
    std::size_t at = r.out.find(line);
    ASSERT_NE(at, std::string::npos) << c.name;
    std::string text = r.out.substr(at, r.out.find('\n', at) - at);
    EXPECT_TRUE(std::regex_search(text, std::regex(c.detail))) << c.name << ": " << text;
  }
  // A readable file is a warning, not a failure.
  e2e::Workspace open_file;
  open_file.WriteStandardConnection(plain);
  fs::permissions(open_file.conf() / "connection.properties",
                  fs::perms::group_read | fs::perms::others_read, fs::perm_options::add);
  RunResult r = open_file.Submit({"--doctor"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(statuses(r.out)["file-mode"], "warn") << r.out;
  // An upper-case HTTP_PROXY is not what libcurl reads for http: said, not taken.
  RunResult upper = open_file.Submit({"--doctor"}, {{"HTTP_PROXY", "http://127.0.0.1:1"}});
  EXPECT_EQ(upper.status, 0) << upper.out;
  EXPECT_NE(upper.out.find("warn proxy: none; HTTP_PROXY is set and ignored: only http_proxy "
                           "counts for http\n"),
            std::string::npos)
      << upper.out;
}

TEST(SettingsE2E, InitConfigWritesRefusesAndReplaces) {
  e2e::Workspace ws;
  const fs::path dir = ws.work() / "new";
  std::map<std::string, std::string> env{{"CUMULANE_ACCESS_KEY_ID", "AKIDNEW"},
                                         {"CUMULANE_ACCESS_KEY_SECRET", "s\"e\\cret"},
                                         {"CUMULANE_REGION", "r1"}};
  RunResult r = ws.Submit({"--init-config", dir.string()}, env);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const fs::path file = dir / "connection.properties";
  EXPECT_EQ(r.out,
            "wrote " + file.string() + " (mode 0600) and " + (dir / "appversion").string() + "\n");
  EXPECT_EQ(e2e::ReadFile(file),
            "[Properties]\nAccessKeyId = \"AKIDNEW\"\nAccessKeySecret = \"s\\\"e\\\\cret\"\n"
            "Region = \"r1\"\n");
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(e2e::ReadFile(dir / "appversion"), "1.0.0\n");
  // What was written reads back as the settings of a run.
  RunResult shown =
      ws.Submit({"--show-config", "--output", "json"}, {{"CUMULANE_CONFIG_DIR", dir.string()}});
  EXPECT_EQ(e2e::JsonAt(shown.out, "/AccessKeyId/Value"), "AKIDNEW");

  env["CUMULANE_REGION"] = "r2";
  RunResult refused = ws.Submit({"--init-config", dir.string()}, env);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "--init-config: " + file.string() + " exists; --force replaces it\n");
  EXPECT_NE(e2e::ReadFile(file).find("r1"), std::string::npos);

  RunResult forced = ws.Submit({"--init-config", dir.string(), "--force"}, env);
  EXPECT_EQ(forced.status, 0) << forced.out;
  EXPECT_NE(e2e::ReadFile(file).find("Region = \"r2\""), std::string::npos);

  // Without a key pair and without a terminal, nothing is asked.
  RunResult bare = ws.Submit({"--init-config", (ws.work() / "other").string()}, {{"CI", "1"}});
  EXPECT_EQ(bare.status, 1);
  EXPECT_EQ(
      bare.out,
      "--init-config: no key pair: set CUMULANE_ACCESS_KEY_ID and "
      "CUMULANE_ACCESS_KEY_SECRET (nothing is asked without a terminal, or when CI is set)\n");
  EXPECT_FALSE(fs::exists(ws.work() / "other" / "connection.properties"));
  // A value no settings file can hold is refused, not written for later runs to fail on.
  env["CUMULANE_WORKSPACE_ID"] = "ws\xff";
  RunResult bytes = ws.Submit({"--init-config", (ws.work() / "latin1").string()}, env);
  EXPECT_EQ(bytes.status, 1);
  EXPECT_EQ(bytes.out,
            "--init-config: WorkspaceId is not valid UTF-8 (from CUMULANE_WORKSPACE_ID); a "
            "settings file holds only UTF-8 text\n");
  EXPECT_FALSE(fs::exists(ws.work() / "latin1" / "connection.properties"));
  std::string all = r.out + r.err + refused.out + forced.out + e2e::ReadFile(ws.work() / "log.log");
  EXPECT_EQ(all.find("cret"), std::string::npos);
}

// The service finds its settings folder the way the client does.
TEST(SettingsE2E, ServiceTakesTheClientsSettingsFolder) {
  // None of the folders named below is ever created. The service therefore fails on the first path
  // it picks, and its message shows which one that was.
  TempDir dir;
  const std::string home = (dir.path() / "home").string();
  const std::string profile = home + "/.config/cumulane/nope/connection.properties";
  const std::string named = (dir.path() / "named").string() + "/connection.properties";
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string err;
  } cases[] = {
      {{"--profile", "nope"}, {{"HOME", home}}, "cumulane-service: cannot read " + profile + "\n"},
      {{},
       {{"HOME", home}, {"CUMULANE_PROFILE", "nope"}},
       "cumulane-service: cannot read " + profile + "\n"},
      {{},
       {{"CUMULANE_CONFIG_DIR", (dir.path() / "named").string()},
        {"SPARK_CONF_DIR", (dir.path() / "other").string()}},
       "cumulane-service: cannot read " + named + "\n"},
  };
  for (const Case& c : cases) {
    // Port 0 lets the system choose a port, so the test cannot clash with another process.
    std::vector<std::string> args{"--listen", "127.0.0.1:0"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r =
        RunProgram(CUMULANE_SERVICE_BIN, args, dir.path(), c.env, std::chrono::seconds(30));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.err);
  }
}

// One prompt of a dialogue on the terminal, and what is typed after it.
struct SettingsTtyTurn {
  std::string prompt, reply;
};
struct SettingsTtyRun {
  int status = -1;
  std::string seen;      // everything the terminal showed, its line ends as "\n"
  bool echoing = false;  // whether the terminal echoes what is typed once the program ended
};

// The client on a pseudo-terminal in `cwd` with exactly `env`, each reply typed once its
// prompt has shown (a prompt shown again is looked for after the last one answered).
SettingsTtyRun settingsOnTerminal(const fs::path& cwd, std::vector<std::string> env,
                                  std::vector<std::string> args,
                                  const std::vector<SettingsTtyTurn>& turns) {
  std::string program = CUMULANE_SUBMIT_BIN;
  int master = -1;
  pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return {};
  if (pid == 0) {
    if (::chdir(cwd.c_str()) != 0) ::_exit(127);
    std::vector<char*> envp, argv{program.data()};
    for (std::string& e : env) envp.push_back(e.data());
    for (std::string& a : args) argv.push_back(a.data());
    envp.push_back(nullptr);
    argv.push_back(nullptr);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  SettingsTtyRun run;
  // Until `until` shows after `from`, or the terminal closes or stays silent for 10 s; the
  // terminal reads EIO once the program has closed it.
  auto readUntil = [&](const std::string& until, std::size_t from) {
    std::array<char, 256> buf{};
    pollfd pfd{master, POLLIN, 0};
    while ((until.empty() || run.seen.find(until, from) == std::string::npos) &&
           ::poll(&pfd, 1, 10000) > 0) {
      ssize_t n = ::read(master, buf.data(), buf.size());
      if (n <= 0) break;
      run.seen.append(buf.data(), static_cast<std::size_t>(n));
    }
    return run.seen.find(until, from);
  };
  std::size_t from = 0;
  for (const SettingsTtyTurn& turn : turns) {
    std::size_t at = readUntil(turn.prompt, from);
    if (at == std::string::npos) break;
    from = at + turn.prompt.size();
    if (::write(master, turn.reply.data(), turn.reply.size()) < 0) break;
  }
  readUntil("", 0);
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  termios after{};
  run.echoing = ::tcgetattr(master, &after) == 0 && (after.c_lflag & ECHO) != 0;
  ::close(master);
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  run.seen = e2e::ReplaceMatches(run.seen, "\r\n", "\n");
  return run;
}

fs::perms settingsModeOf(const fs::path& path) {
  return fs::status(path).permissions() & fs::perms::all;
}

// On a terminal, --init-config asks for every setting, the endpoint too: the default in
// brackets, which Enter keeps, the secret unechoed, a value no run could use asked again.
// Without a folder it writes the default profile, making its folders private.
TEST(SettingsE2E, InitConfigAsksOnATerminalIntoTheDefaultProfile) {
  TempDir dir;
  const fs::path home = dir.path() / "home";
  fs::create_directories(home);
  const fs::path profile = home / ".config" / "cumulane" / "default";
  const fs::perms home_mode = settingsModeOf(home);
  SettingsTtyRun r = settingsOnTerminal(
      dir.path(), {"HOME=" + home.string(), "CUMULANE_REGION=r-env"}, {"--init-config"},
      {{"AccessKeyId: ", "AKID\tTTY\n"},
       {"AccessKeyId: ", "AKIDTTY\n"},
       {"AccessKeySecret: ", "tty-secret\n"},
       {"Region [r-env]: ", "\n"},
       {"Endpoint [http://qmx.r-env.cumulane.internal]: ", "ftp://x\n"},
       {"Endpoint [http://qmx.r-env.cumulane.internal]: ", "http://127.0.0.1:9\n"},
       {"WorkspaceId: ", "ws-tty\n"},
       {"ReleaseVersion: ", "\n"},
       {"EngineType [spark]: ", "rey\n"},
       {"EngineType [spark]: ", "\n"}});
  EXPECT_EQ(r.status, 0) << r.seen;
  const std::string file = (profile / "connection.properties").string();
  EXPECT_EQ(r.seen,
            "AccessKeyId: AKID\tTTY\n"
            "AccessKeyId: a control character cannot go into a request header\n"
            "AccessKeyId: AKIDTTY\n"
            "AccessKeySecret: \n"
            "Region [r-env]: \n"
            "Endpoint [http://qmx.r-env.cumulane.internal]: ftp://x\n"
            "Endpoint: \"ftp://x\" is no http:// or https:// address\n"
            "Endpoint [http://qmx.r-env.cumulane.internal]: http://127.0.0.1:9\n"
            "WorkspaceId: ws-tty\n"
            "ReleaseVersion: \n"
            "EngineType [spark]: rey\n"
            "EngineType: unknown engine \"rey\" (did you mean ray?): the engines are spark, "
            "flink, ray, velk and sync\n"
            "EngineType [spark]: \n"
            "wrote " +
                file + " (mode 0600) and " + (profile / "appversion").string() +
                "\n"
                "check it with: cumulane-submit --profile default --doctor\n");
  EXPECT_EQ(e2e::ReadFile(file),
            "[Properties]\nAccessKeyId = \"AKIDTTY\"\nAccessKeySecret = \"tty-secret\"\n"
            "Region = \"r-env\"\nEndpoint = \"http://127.0.0.1:9\"\nWorkspaceId = \"ws-tty\"\n");
  EXPECT_EQ(e2e::ReadFile(profile / "appversion"), CUMULANE_VERSION "\n");
  const fs::perms owner = fs::perms::owner_all;
  EXPECT_EQ(settingsModeOf(file), fs::perms::owner_read | fs::perms::owner_write);
  for (const fs::path& made : {home / ".config", home / ".config" / "cumulane", profile}) {
    EXPECT_EQ(settingsModeOf(made), owner) << made;
  }
  // A folder that was there keeps its mode.
  EXPECT_EQ(settingsModeOf(home), home_mode);
  // Ended input writes nothing; an existing file is refused before anything is asked.
  SettingsTtyRun again =
      settingsOnTerminal(dir.path(), {"HOME=" + home.string()}, {"--init-config"}, {});
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.seen, "\x1b[31m--init-config: " + file + " exists; --force replaces it\x1b[0m\n");
  SettingsTtyRun ended = settingsOnTerminal(
      dir.path(), {"HOME=" + home.string()}, {"--profile", "cut", "--init-config"},
      {{"AccessKeyId: ", "AK\n"}, {"AccessKeySecret: ", "\x04"}});
  EXPECT_EQ(ended.status, 1) << ended.seen;
  EXPECT_TRUE(ended.seen.ends_with(
      "\x1b[31m--init-config: the input ended before every setting was given\x1b[0m\n"))
      << ended.seen;
  EXPECT_FALSE(fs::exists(home / ".config" / "cumulane" / "cut" / "connection.properties"));
  EXPECT_TRUE(ended.echoing);
  // Ctrl-C at the secret's prompt ends the program with the terminal echoing again.
  SettingsTtyRun interrupted = settingsOnTerminal(
      dir.path(), {"HOME=" + home.string()}, {"--profile", "cut", "--init-config"},
      {{"AccessKeyId: ", "AK\n"}, {"AccessKeySecret: ", "\x03"}});
  EXPECT_EQ(interrupted.status, -1) << interrupted.seen;
  EXPECT_TRUE(interrupted.echoing) << interrupted.seen;
  EXPECT_FALSE(fs::exists(home / ".config" / "cumulane" / "cut"));
}

// --profile NAME --init-config makes that profile, which a run with --profile NAME then
// reads; the variables and --engine are the defaults Enter keeps, the secret shown masked.
TEST(SettingsE2E, InitConfigMakesANamedProfile) {
  Service service;
  TempDir dir;
  const fs::path home = dir.path() / "home";
  fs::create_directories(dir.path() / "work");
  fs::create_directories(home);
  std::vector<std::string> env{"HOME=" + home.string(),
                               std::string("CUMULANE_ACCESS_KEY_ID=") + e2e::kAccessKeyId,
                               std::string("CUMULANE_ACCESS_KEY_SECRET=") + e2e::kAccessKeySecret};
  SettingsTtyRun r = settingsOnTerminal(
      dir.path() / "work", env, {"--engine", "Flink", "--profile", "staging", "--init-config"},
      {{std::string("AccessKeyId [") + e2e::kAccessKeyId + "]: ", "\n"},
       {"AccessKeySecret [******]: ", "\n"},
       {"Region: ", std::string(e2e::kRegion) + "\n"},
       {std::string("Endpoint [http://qmx.") + e2e::kRegion + ".cumulane.internal]: ",
        service.endpoint() + "\n"},
       {"WorkspaceId: ", "ws-e2e\n"},
       {"ReleaseVersion: ", "3.4.3\n"},
       {"EngineType [flink]: ", "\n"}});
  EXPECT_EQ(r.status, 0) << r.seen;
  const fs::path profile = home / ".config" / "cumulane" / "staging";
  EXPECT_TRUE(r.seen.ends_with("check it with: cumulane-submit --profile staging --doctor\n"))
      << r.seen;
  EXPECT_EQ(r.seen.find(e2e::kAccessKeySecret), std::string::npos) << r.seen;
  EXPECT_EQ(
      e2e::ReadFile(profile / "connection.properties"),
      std::string("[Properties]\nAccessKeyId = \"") + e2e::kAccessKeyId +
          "\"\nAccessKeySecret = \"" + e2e::kAccessKeySecret + "\"\nRegion = \"" + e2e::kRegion +
          "\"\nEndpoint = \"" + service.endpoint() +
          "\"\nWorkspaceId = \"ws-e2e\"\nReleaseVersion = \"3.4.3\"\nEngineType = \"flink\"\n");
  // The command it printed passes.
  RunResult doctor = RunProgram(CUMULANE_SUBMIT_BIN, {"--profile", "staging", "--doctor"},
                                dir.path() / "work", {{"HOME", home.string()}});
  EXPECT_EQ(doctor.status, 0) << doctor.out;
  EXPECT_NE(doctor.out.find("ok settings: " + (profile / "connection.properties").string() +
                            " (--profile staging)\n"),
            std::string::npos)
      << doctor.out;
}

// --init-config DIR asks the same on a terminal, and writes DIR as before.
TEST(SettingsE2E, InitConfigAsksOnATerminal) {
  TempDir dir;
  const fs::path target = dir.path() / "asked";
  SettingsTtyRun r = settingsOnTerminal(dir.path(), {"HOME=" + dir.path().string()},
                                        {"--init-config", target.string()},
                                        {{"AccessKeyId: ", "AKIDTTY\n"},
                                         {"AccessKeySecret: ", "tty-secret\n"},
                                         {"Region: ", "r-tty\n"},
                                         {"Endpoint [http://qmx.r-tty.cumulane.internal]: ", "\n"},
                                         {"WorkspaceId: ", "ws-tty\n"},
                                         {"ReleaseVersion: ", "\n"},
                                         {"EngineType [spark]: ", "\n"}});
  EXPECT_EQ(r.status, 0) << r.seen;
  EXPECT_EQ(r.seen.find("tty-secret"), std::string::npos) << r.seen;
  EXPECT_TRUE(r.seen.ends_with("wrote " + (target / "connection.properties").string() +
                               " (mode 0600) and " + (target / "appversion").string() + "\n"))
      << r.seen;
  EXPECT_EQ(e2e::ReadFile(target / "connection.properties"),
            "[Properties]\nAccessKeyId = \"AKIDTTY\"\nAccessKeySecret = \"tty-secret\"\n"
            "Region = \"r-tty\"\nWorkspaceId = \"ws-tty\"\n");
}

// Before any settings exist, --show-config says where it looked, in order, that nothing was
// there, what the variables would give and what writes the settings; exit 1. Settings that
// exist but fail keep their error.
TEST(SettingsE2E, ShowConfigBeforeAnySettingsExist) {
  Sources s;  // no ../conf, no default profile
  const std::string missing = s.folder("missing");
  auto table = [](const std::string& id, const std::string& secret, const std::string& region) {
    auto given = [](const std::string& value, const std::string& variable) {
      return value.empty() ? variable + " is not set" : variable;
    };
    std::size_t width = std::max<std::size_t>(
        {5, id.size(), secret.size(), region.size(), std::string_view(CUMULANE_VERSION).size()});
    auto line = [&](const std::string& a, const std::string& b, const std::string& c) {
      std::string name = a + std::string(17 - a.size(), ' ');
      return name + b + std::string(width + 2 - b.size(), ' ') + c + "\n";
    };
    return "the environment would give:\n" + line("SETTING", "VALUE", "SOURCE") +
           line("AccessKeyId", id, given(id, "CUMULANE_ACCESS_KEY_ID")) +
           line("AccessKeySecret", secret, given(secret, "CUMULANE_ACCESS_KEY_SECRET")) +
           line("Region", region, given(region, "CUMULANE_REGION")) +
           line("Endpoint", "", "CUMULANE_ENDPOINT is not set") +
           line("WorkspaceId", "", "CUMULANE_WORKSPACE_ID is not set") +
           line("ReleaseVersion", "", "no variable gives it") +
           line("EngineType", "", "no variable gives it") +
           line("AppVersion", CUMULANE_VERSION, "the client's own version");
  };
  const std::string variables =
      "; with CUMULANE_ACCESS_KEY_ID and CUMULANE_ACCESS_KEY_SECRET set and no settings folder "
      "named, the variables are the whole settings\n";
  const std::string looked = "no settings file; looked, in this order, for:\n";
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string out;
  } cases[] = {
      {{"--show-config"},
       {{"CUMULANE_REGION", "r-env"}},
       looked + "  ./../conf/connection.properties (../conf): not found\n  " +
           s.profiles().string() + "/default/connection.properties (default profile): not found\n" +
           table("", "", "r-env") + "cumulane-submit --init-config writes the profile default" +
           variables},
      {{"--profile", "nope", "--show-config"},
       {},
       looked + "  " + s.profiles().string() +
           "/nope/connection.properties (--profile nope): not found\n" + table("", "", "") +
           "cumulane-submit --profile nope --init-config writes it" + variables},
      {{"--show-config"},
       {{"SPARK_CONF_DIR", missing},
        {"CUMULANE_ACCESS_KEY_ID", kKeyB},
        {"CUMULANE_ACCESS_KEY_SECRET", kSecretB}},
       looked + "  " + missing + "/connection.properties (SPARK_CONF_DIR): not found\n" +
           table(kKeyB, "******", "") + "cumulane-submit --init-config " + missing + " writes it" +
           variables},
  };
  for (const Case& c : cases) {
    RunResult r = s.Run(c.args, c.env);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.find(kSecretB), std::string::npos);
  }
  // A file that is there but does not decode is no missing one.
  e2e::Workspace broken;
  broken.WriteConnection("[Properties]\nRegion = 1\n");
  RunResult r = broken.Submit({"--show-config"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.starts_with("加载连接失败：error decoding default config file: ")) << r.out;
}

}  // namespace

namespace {

// One rule chooses the engine: the first "--engine" of the line, apart or joined, over the
// file's EngineType, each in any letter case; a value that names no engine is refused and
// nothing is sent.
TEST(SettingsE2E, OneEngineRuleChoosesTheEngine) {
  Service service;
  e2e::Workspace ws;
  const std::string spark = e2e::JobEngines()[0].list, flink = e2e::JobEngines()[1].list,
                    ray = e2e::JobEngines()[2].list;
  const std::string engines = ": the engines are spark, flink, ray, velk and sync\n";
  struct Case {
    std::string file;  // EngineType, none when empty
    std::vector<std::string> args;
    std::string action;    // the one action sent; none for a refusal
    std::string out = {};  // the refusal's whole standard output
  } cases[] = {
      {"", {"--engine=ray"}, ray},
      {"", {"--engine", "RAY"}, ray},
      {"Ray", {}, ray},
      {"FLINK", {}, flink},
      {"flink", {"--engine", "spark"}, spark},
      {"flink", {"--engine=Spark"}, spark},
      {"", {"--engine", "spark", "--engine", "ray"}, spark},
      {"", {"--engine=flink", "--engine", "ray"}, flink},
      {"flink",
       {"--engine", "rey"},
       "",
       "参数错误：unknown engine \"rey\" (did you mean ray?)" + engines},
      {"",
       {"--engine=spork"},
       "",
       "参数错误：unknown engine \"spork\" (did you mean spark?)" + engines},
      {"",
       {"--engine", "hadoop", "--engine", "ray"},
       "",
       "参数错误：unknown engine \"hadoop\"" + engines},
      {"ray",
       {"--engine"},
       "",
       "参数错误：--engine needs an engine: spark, flink, ray, velk or sync\n"},
      {"bogus",
       {},
       "",
       "加载连接失败：EngineType in " + (ws.conf() / "connection.properties").string() +
           ": unknown engine \"bogus\"" + engines},
  };
  for (const Case& c : cases) {
    ws.WriteStandardConnection(service.endpoint(), c.file);
    std::vector<std::string> args{"--list", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = ws.Submit(args);
    const std::string name = c.file + " " + testing::PrintToString(c.args);
    const std::vector<std::string> sent = service.Actions();
    service.Admin("POST", "/admin/requests/clear");
    if (c.action.empty()) {
      EXPECT_EQ(r.status, 1) << name;
      EXPECT_EQ(r.out, c.out) << name;
      EXPECT_EQ(r.err, "") << name;
      EXPECT_TRUE(sent.empty()) << name;
    } else {
      EXPECT_EQ(r.status, 0) << name << "\n" << r.out << r.err;
      EXPECT_EQ(sent, std::vector<std::string>{c.action}) << name;
    }
  }
}

// CUMULANE_PROFILE beside a variable: the variable wins, and says which value it overrode;
// a failed request then names the settings it went with. With neither, nothing is added.
TEST(SettingsE2E, ProfileAndVariablesSayWhereTheRequestWent) {
  Sources s;
  s.WriteConf();
  const std::string a = s.a().endpoint(), b = s.b().endpoint();
  const std::string refused =
      "正在执行【LIST】操作...\n执行【LIST】失败，错误信息：unknown access key id\n";
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string reached, out, err;
  } cases[] = {
      {"a leftover workspace",
       {"--list", "1"},
       {{"CUMULANE_PROFILE", "pa"}, {"CUMULANE_WORKSPACE_ID", "ws-dev"}},
       "A",
       "",
       "CUMULANE_WORKSPACE_ID overrides WorkspaceId of CUMULANE_PROFILE=pa\n"},
      {"a leftover endpoint, refused",
       {"--list", "1"},
       {{"CUMULANE_PROFILE", "pa"}, {"CUMULANE_ENDPOINT", b}},
       "B",
       refused,
       "CUMULANE_ENDPOINT overrides Endpoint of CUMULANE_PROFILE=pa\nthe request went with "
       "profile pa, endpoint " +
           b + " (from CUMULANE_ENDPOINT), workspace ws-e2e\n"},
      {"a profile alone, refused",
       {"--status", "jr-none"},
       {{"CUMULANE_PROFILE", "pa"}},
       "A",
       "正在执行【STATUS】操作...\n执行【STATUS】失败，错误信息：job run not found: jr-none\n",
       "the request went with profile pa, endpoint " + a + ", workspace ws-e2e\n"},
      {"a variable alone, refused",
       {"--list", "1"},
       {{"CUMULANE_ENDPOINT", b}, {"CUMULANE_WORKSPACE_ID", "ws-dev"}},
       "B",
       refused,
       "the request went with profile (none), endpoint " + b +
           " (from CUMULANE_ENDPOINT), workspace ws-dev (from CUMULANE_WORKSPACE_ID)\n"},
      {"neither, refused",
       {"--status", "jr-none"},
       {},
       "A",
       "正在执行【STATUS】操作...\n执行【STATUS】失败，错误信息：job run not found: jr-none\n",
       ""},
  };
  for (const Case& c : cases) {
    RunResult r = s.Run(c.args, c.env);
    const std::string body = s.a().LastBody();
    EXPECT_EQ(s.Reached(), c.reached) << c.name;
    EXPECT_EQ(r.status, c.out.empty() ? 0 : 1) << c.name;
    if (!c.out.empty()) {
      EXPECT_EQ(r.out, c.out) << c.name;
    }
    EXPECT_EQ(r.err, c.err) << c.name;
    if (c.name == "a leftover workspace") {
      EXPECT_EQ(e2e::JsonAt(body, "/WorkspaceId"), "ws-dev");
    }
  }
}

// A dry run sends nothing and writes nothing: not the doctor's requests, not a settings folder.
TEST(SettingsE2E, DryRunRefusesTheDoctorAndInitConfig) {
  Service service;
  e2e::Workspace ws;
  ws.WriteStandardConnection(service.endpoint());
  const fs::path dir = ws.work() / "new";
  const std::map<std::string, std::string> key_pair{{"CUMULANE_ACCESS_KEY_ID", "AKIDNEW"},
                                                    {"CUMULANE_ACCESS_KEY_SECRET", "s"}};
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--dry-run", "--doctor"},
       "参数错误：--dry-run cannot be used with --doctor: a dry run sends nothing, and the "
       "doctor's checks are requests\n"},
      {{"--doctor", "--output", "json", "--dry-run"},
       "参数错误：--dry-run cannot be used with --doctor: a dry run sends nothing, and the "
       "doctor's checks are requests\n"},
      {{"--dry-run", "--init-config", dir.string()},
       "参数错误：--dry-run cannot be used with --init-config: a dry run writes nothing\n"},
  };
  for (const Case& c : cases) {
    RunResult r = ws.Submit(c.args, key_pair);
    EXPECT_EQ(r.status, 1) << c.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_FALSE(fs::exists(dir));
  EXPECT_TRUE(service.Requests().empty());
}

}  // namespace
