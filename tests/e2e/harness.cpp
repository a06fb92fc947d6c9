#include "harness.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "app/engine_table.h"

namespace e2e {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "cumulane-e2e-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in this buffer, so the string must be mutable and
  // path_ may be taken from it only afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload does not report a failed removal by throwing; an exception leaving a
  // destructor would end the whole test program.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// A file that cannot be opened reads as an empty string, so LogMessages on a missing log gives an
// empty list.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

std::vector<std::string> LogMessages(const std::filesystem::path& log_file) {
  std::vector<std::string> messages;
  std::istringstream in(ReadFile(log_file));
  std::string line;
  while (std::getline(in, line)) {
    // "YYYY/MM/DD HH:MM:SS [L] file:line (function): message"
    if (line.size() < 24 || line[20] != '[') {
      // Lines without a header before the first message have nothing to join and are dropped.
      if (!messages.empty()) messages.back() += "\n" + line;  // a message with line breaks
      continue;
    }
    // The date and time take 19 characters and a space, which puts '[' at index 20 and the source
    // name at 24. "2026/01/02 03:04:05 [I] a.go:7 (run): done" becomes "[I] done".
    std::string letter = line.substr(20, 4);  // "[L] "
    // The first "): " ends the prefix, so a later one inside the message stays in it. Without one,
    // everything after the letter is kept.
    std::size_t colon = line.find("): ", 24);
    messages.push_back(letter +
                       (colon == std::string::npos ? line.substr(24) : line.substr(colon + 3)));
  }
  return messages;
}

const std::vector<JobEngine>& JobEngines() {
  static const std::vector<JobEngine> kEngines = {
      {"",
       {"--driver-cores", "1", "--driver-memory", "1g", "--executor-cores", "1",
        "--executor-memory", "1g", "--num-executors", "1", "--name", "pi", "--class", "a.Pi",
        "local:///pi.jar", "10"},
       "StartJobRun",
       "GetJobRun",
       "ListJobRuns",
       "CancelJobRun",
       {"JobRunId", "WorkspaceId", "Name", "State", "ErrorReason", "SubmitTime", "StartTime",
        "EndTime", "RunningTime", "WebUI", "ReleaseVersion", "SparkSubmitData", "ResourceUsage",
        "GpuResourceUsage"},
       R"({"JobRunId":"{ID}","WorkspaceId":"ws-e2e","Name":"pi","State":"{STATE}",)"
       R"("SubmitTime":"2026-12-15 08:00:00","StartTime":"2026-12-15 08:00:02",)"
       R"("WebUI":"http://ui/{ID}","ReleaseVersion":"3.4.3","ResourceUsage":4,"GpuResourceUsage":0,)"
       R"("SparkSubmitData":{"Name":"pi","SparkDriverCores":1}})"},
      {"flink",
       {"--name", "wc", "--job-cores", "1", "--job-memory", "2g", "--task-cores", "1",
        "--task-memory", "1g", "--num-tasks", "1"},
       "StartFlinkJobRun",
       "GetFlinkJobRun",
       "ListFlinkJobRuns",
       "CancelFlinkJobRun",
       {"JobRunId", "WorkspaceId", "Name", "State", "ErrorReason", "SubmitTime", "StartTime",
        "EndTime", "RunningTime", "WebUI", "FlinkLog", "ReleaseVersion", "FlinkDeploymentData",
        "ResourceUsage"},
       R"({"engine":"flink","JobRunId":"{ID}","WorkspaceId":"ws-e2e","Name":"wordcount",)"
       R"("State":"{STATE}","SubmitTime":"2026-12-15 08:00:00","StartTime":"2026-12-15 08:00:02",)"
       R"("WebUI":"http://ui/{ID}","FlinkLog":"http://ui/{ID}#log","ReleaseVersion":"v1_19",)"
       R"("ResourceUsage":3,"FlinkDeploymentData":{"Name":"wordcount","JobCores":1,)"
       R"("JobMemory":"2g","TaskCores":2,"TaskMemory":"4g","NumTasks":3,"FlinkConf":["a=<b>"],)"
       R"("EntryClass":"org.Main"}})"},
      {"ray",
       {"--name", "train", "--head-cores", "1", "--head-memory", "1g", "--worker-cores", "1",
        "--worker-memory", "1g", "--num-workers", "1"},
       "StartRayJobRun",
       "GetRayJobRun",
       "ListRayJobRuns",
       "CancelRayJobRun",
       {"JobRunId", "WorkspaceId", "Name", "State", "ErrorReason", "SubmitTime", "StartTime",
        "EndTime", "RunningTime", "WebUI", "RayLog", "ReleaseVersion", "RaySubmitData",
        "ResourceUsage", "GpuResourceUsage"},
       R"({"engine":"ray","WorkspaceId":"ws-e2e","JobRunId":"{ID}","Name":"train",)"
       R"("State":"{STATE}","SubmitTime":"2026-12-15 08:00:00","StartTime":"2026-12-15 08:00:02",)"
       R"("WebUI":"http://ui/{ID}","RayLog":"http://ui/{ID}/log","ReleaseVersion":"2.30.0",)"
       R"("ResourceUsage":6,"RaySubmitData":{"Name":"train","RayHeadCores":1,)"
       R"("RuntimeEnv":"a<b&c>d"}})"},
  };
  return kEngines;
}

std::vector<std::string> ResourceArgs(const JobEngine& engine) {
  const auto name = std::find(engine.submission.begin(), engine.submission.end(), "--name");
  return {engine.submission.begin(), name};
}

std::vector<std::string> ArgsThen(std::vector<std::string> first,
                                  const std::vector<std::string>& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

std::string EngineLabel(const JobEngine& engine) {
  return engine.name.empty() ? "spark" : engine.name;
}

std::string Usage() { return app::UsageText(); }

std::string EngineHelp(const std::string& engine) {
  // The file is read once per process, on the first call.
  static const std::string usage = Usage();
  // The whole heading is matched, up to its "Options:" line, so an engine's name elsewhere in the
  // text does not count.
  const std::string head = "Usage: " + engine + " engine\nOptions:\n";
  std::size_t start = usage.find(head);
  if (start == std::string::npos) return "";
  start += head.size();
  // A block may hold an empty line of its own; the next block's heading ends it.
  std::size_t end = usage.find("\nUsage: ", start);
  // In both cases the newline that ends the last option line stays in the block and only the one
  // forming the blank line is left out. For "Show help\n\nUsage: " the search stops at the second
  // newline; at the end of the text, size() - 1 drops that same newline.
  if (end == std::string::npos) end = usage.size() - 1;  // the last block, before its blank line
  return usage.substr(start, end - start);
}

namespace {

// Keys stay in the order the document has them.
using Json = nlohmann::ordered_json;

// The result points into doc, so doc must outlive it. A malformed pointer, such as one without its
// leading slash, throws while being built and ends up as nullptr like a missing value.
const Json* jsonAt(const Json& doc, const std::string& pointer) {
  try {
    Json::json_pointer at(pointer);
    return doc.contains(at) ? &doc.at(at) : nullptr;
  } catch (const Json::exception&) {
    return nullptr;
  }
}

}  // namespace

std::string JsonAt(const std::string& doc, const std::string& pointer) {
  // With exceptions switched off, a text that does not parse comes back as a discarded value,
  // which has to be checked before any lookup.
  Json parsed = Json::parse(doc, nullptr, false);
  if (parsed.is_discarded()) return "<none>";
  const Json* value = jsonAt(parsed, pointer);
  if (value == nullptr) return "<none>";
  // A string loses its quotes, so the string "3" and the number 3 both read as 3. A JSON null
  // reads as "null", which keeps it apart from a missing value.
  return value->is_string() ? value->get<std::string>() : value->dump();
}

std::vector<std::string> JsonKeys(const std::string& doc, const std::string& pointer) {
  std::vector<std::string> keys;
  Json parsed = Json::parse(doc, nullptr, false);
  if (parsed.is_discarded()) return keys;
  const Json* value = jsonAt(parsed, pointer);
  // Arrays are turned away here because items() would otherwise offer their indexes as keys.
  if (value == nullptr || !value->is_object()) return keys;
  for (const auto& item : value->items()) keys.push_back(item.key());
  return keys;
}

std::string Capture(const std::string& text, const std::string& pattern) {
  std::smatch match;
  // The match may lie anywhere in the text. Entry 0 is the whole match, so a size below 2 means
  // the pattern has no group.
  if (!std::regex_search(text, match, std::regex(pattern)) || match.size() < 2) return "<none>";
  return match[1].str();
}

std::string ReplaceMatches(const std::string& text, const std::string& pattern,
                           const std::string& with) {
  // The replacement is a format string: "$1" or "$&" in it expands to matched text, and a literal
  // dollar sign is written "$$".
  return std::regex_replace(text, std::regex(pattern), with);
}

std::string Fill(std::string text, const std::map<std::string, std::string>& values) {
  // Names are filled one after another in sorted order, so a value holding a later name's
  // placeholder is filled in turn: with A = "{B}" and B = "x", "{A}" becomes "{B}" and then "x".
  // The other way round, a placeholder for an earlier name stays as it is.
  for (const auto& [name, value] : values) {
    const std::string key = "{" + name + "}";
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
      text.replace(at, key.size(), value);
      // Stepping over the inserted value keeps the loop finite when a value contains its own
      // placeholder.
      at += value.size();
    }
  }
  return text;
}

// A body recorded as a string loses its outer quotes and one recorded as an object is dumped, so
// either form can go back into JsonAt.
std::string BodyOf(const std::string& recorded) { return JsonAt(recorded, "/body"); }

namespace {

// A null-terminated array of C strings for exec, owning its text.
class ExecList {
 public:
  // The pointers aim at the characters held by items_, so items_ must not change once they are
  // taken. Moving the list keeps them valid, because a moved vector hands over its elements in
  // place; do not copy it, since the pointers would still aim at the source's text.
  explicit ExecList(std::vector<std::string> items) : items_(std::move(items)) {
    for (auto& item : items_) pointers_.push_back(item.data());
    pointers_.push_back(nullptr);
  }
  char* const* data() { return pointers_.data(); }
  // Needs at least one item; Arguments provides it by putting the program first.
  const char* first() const { return items_.front().c_str(); }

 private:
  std::vector<std::string> items_;
  std::vector<char*> pointers_;
};

// Exactly the given variables, plus this process's PATH.
ExecList Environment(const std::map<std::string, std::string>& env) {
  const char* path = std::getenv("PATH");
  std::vector<std::string> items{std::string("PATH=") + (path ? path : "/usr/bin:/bin")};
  for (const auto& [k, v] : env) items.push_back(k + "=" + v);
  return ExecList(std::move(items));
}

ExecList Arguments(const std::string& program, const std::vector<std::string>& args) {
  // By convention argv[0] is the program itself, so the caller's arguments start at index 1.
  std::vector<std::string> items{program};
  items.insert(items.end(), args.begin(), args.end());
  return ExecList(std::move(items));
}

// Does one read per call and is meant to follow a poll that reported the descriptor, so it does
// not block. End of file or a real error clears `open`; an interrupted or empty-handed read leaves
// it set for the next round.
void DrainInto(int fd, std::string& sink, bool& open) {
  std::array<char, 65536> buf{};
  ssize_t n = ::read(fd, buf.data(), buf.size());
  if (n > 0) {
    sink.append(buf.data(), static_cast<std::size_t>(n));
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    open = false;
  }
}

}  // namespace

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::filesystem::path& cwd,
                     const std::map<std::string, std::string>& env, std::chrono::seconds limit,
                     const Watcher& watch) {
  int out_pipe[2];
  int err_pipe[2];
  // Close-on-exec keeps the original pipe ends out of the program, while the dup2 copies on 1 and
  // 2 do not inherit the flag. End of file arrives only when the last write end is closed, which
  // is why the parent closes its own right after the fork.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  // Both lists are built before the fork, so that the child only makes plain system calls until it
  // execs.
  ExecList envp = Environment(env);
  ExecList argv = Arguments(program, args);

  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    // Standard input is empty, so a program that reads it gets end of file instead of waiting on
    // the test runner's terminal.
    int devnull = ::open("/dev/null", O_RDONLY);
    ::dup2(devnull, 0);
    // _exit skips the exit handlers and stdio buffers copied from the parent. Status 127, the
    // shell's code for a command not found, marks a program that could not be started.
    if (::chdir(cwd.c_str()) != 0) ::_exit(127);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  RunResult result;
  bool out_open = true, err_open = true;
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (out_open || err_open) {
    // Worked out anew each round, so steady output does not extend the limit. The cast cuts
    // fractions: 0.4 ms left counts as 0 and ends the run.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ::kill(pid, SIGKILL);
      // The child is still reaped below, where the kill shows as status -1, and the output
      // gathered so far is returned.
      break;
    }
    // poll skips a negative descriptor and leaves its revents at 0. Without this, a closed pipe
    // would report a hang-up every round and the loop would spin.
    std::array<pollfd, 2> fds{
        {{out_open ? out_pipe[0] : -1, POLLIN, 0}, {err_open ? err_pipe[0] : -1, POLLIN, 0}}};
    int ready = ::poll(fds.data(), fds.size(), static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) break;
    // Any event counts, not just POLLIN, because the end of a stream may be reported as POLLHUP
    // alone.
    if (fds[0].revents != 0) {
      DrainInto(out_pipe[0], result.out, out_open);
      // The watcher is also called in the round that finds end of file, so it can see the same
      // text twice. It runs on this thread, and its time counts against the limit.
      if (watch) watch(result.out, pid);
    }
    if (fds[1].revents != 0) {
      DrainInto(err_pipe[0], result.err, err_open);
      if (watch) watch(result.err, pid);
    }
  }
  ::close(out_pipe[0]);
  ::close(err_pipe[0]);
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return result;
}

Workspace::Workspace() {
  std::filesystem::create_directories(work());
  std::filesystem::create_directories(conf());
  // Whatever the umask: a folder others can change is warned about at every run.
  std::filesystem::permissions(
      conf(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                  std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                  std::filesystem::perms::others_exec);
  WriteAppVersion("1.0.0\n");
}

void Workspace::WriteConnection(const std::string& toml) {
  WriteFile(conf() / "connection.properties", toml);
  // As a user keeps a file with a key pair: one readable by all is warned about.
  std::filesystem::permissions(
      conf() / "connection.properties",
      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// Values are pasted between quotes without escaping, so an endpoint or engine must contain no
// quote or backslash.
void Workspace::WriteStandardConnection(const std::string& endpoint, const std::string& engine) {
  std::string text = "[Properties]\n";
  text += std::string("AccessKeyId = \"") + kAccessKeyId + "\"\n";
  text += std::string("AccessKeySecret = \"") + kAccessKeySecret + "\"\n";
  text += std::string("Region = \"") + kRegion + "\"\n";
  text += "Endpoint = \"" + endpoint + "\"\n";
  text += "WorkspaceId = \"ws-e2e\"\n";
  text += "ReleaseVersion = \"3.4.3\"\n";
  // An empty engine leaves the key out altogether, so the client falls back on its default.
  if (!engine.empty()) text += "EngineType = \"" + engine + "\"\n";
  WriteConnection(text);
}

void Workspace::WriteAppVersion(const std::string& text) { WriteFile(conf() / "appversion", text); }

RunResult Workspace::Submit(const std::vector<std::string>& args,
                            std::map<std::string, std::string> env) const {
  // emplace keeps an entry that is already there, so a test can pass its own SPARK_CONF_DIR or
  // HOME.
  env.emplace("SPARK_CONF_DIR", conf().string());
  env.emplace("HOME", home().string());
  return RunProgram(CUMULANE_SUBMIT_BIN, args, work(), env);
}

RunResult Workspace::SubmitThroughShell(const std::string& script,
                                        const std::vector<std::string>& args) const {
  // The word after the script becomes $0 and the rest $1 onwards, so a script starts the client
  // with "$0" "$@".
  std::vector<std::string> shell_args = {"-c", script, CUMULANE_SUBMIT_BIN};
  shell_args.insert(shell_args.end(), args.begin(), args.end());
  return RunProgram("/bin/sh", shell_args, work(), {{"SPARK_CONF_DIR", conf().string()}},
                    std::chrono::seconds(40));
}

RunResult Workspace::SubmitOnTerminal(const std::vector<std::string>& args,
                                      std::map<std::string, std::string> env) const {
  env.emplace("SPARK_CONF_DIR", conf().string());
  ExecList envp = Environment(env);
  ExecList argv = Arguments(CUMULANE_SUBMIT_BIN, args);
  int master = -1;
  // The child gets the terminal as standard input, output and error alike. Error text therefore
  // lands in result.out, result.err stays empty, and with default terminal settings each "\n"
  // arrives as "\r\n".
  pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) throw std::runtime_error("forkpty failed");
  if (pid == 0) {
    if (::chdir(work().c_str()) != 0) ::_exit(127);
    ::execve(argv.first(), argv.data(), envp.data());
    ::_exit(127);
  }
  RunResult result;
  std::array<char, 4096> buf{};
  pollfd pfd{master, POLLIN, 0};
  // The 30 seconds are for each wait, not for the whole run; every chunk starts them again.
  while (::poll(&pfd, 1, 30000) > 0) {
    ssize_t n = ::read(master, buf.data(), buf.size());
    if (n <= 0) break;  // EIO once the child has closed the terminal
    result.out.append(buf.data(), static_cast<std::size_t>(n));
  }
  ::close(master);
  // Closing the master first hangs up the terminal, which sends SIGHUP to a child that is still
  // running, so the wait comes after it.
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return result;
}

RunResult Workspace::SubmitWatching(const std::vector<std::string>& args,
                                    const Watcher& watch) const {
  return RunProgram(CUMULANE_SUBMIT_BIN, args, work(), {{"SPARK_CONF_DIR", conf().string()}},
                    std::chrono::seconds(60), watch);
}

namespace {

// RunProgram uses execve, which does not search PATH, so the full path has to be found here.
std::string FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty PATH entry stands for the current directory.
    auto candidate = std::filesystem::path(dir.empty() ? "." : dir) / program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  throw std::runtime_error(program + " is not on PATH (scripts/install-deps installs it)");
}

// The authority may sign server certificates only; a server certificate names exactly one
// place and serves no other purpose.
std::string OpensslConfig(const std::string& san) {
  // One text carries both extension sections, and the -extensions option picks the one to apply.
  // The CN here is a filler that -subj overrides; `san` is inserted as given and must be in
  // openssl's own "IP:" or "DNS:" form.
  return "[req]\ndistinguished_name = dn\nprompt = no\n[dn]\nCN = unused\n"
         "[authority]\nbasicConstraints = critical,CA:TRUE\n"
         "keyUsage = critical,keyCertSign,cRLSign\nsubjectKeyIdentifier = hash\n"
         "[server]\nbasicConstraints = critical,CA:FALSE\n"
         "keyUsage = critical,digitalSignature\nextendedKeyUsage = serverAuth\n"
         "subjectAltName = " +
         san + "\n";
}

// -nodes leaves the key unencrypted, since nobody could answer a passphrase prompt. The list is
// filled during static initialisation, so no static object in another file may build a
// TestAuthority.
const std::vector<std::string> kNewKey = {
    "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2"};

}  // namespace

TestAuthority::TestAuthority() {
  // The address only completes the [server] section, which the authority's own certificate does
  // not use.
  WriteFile(dir_.path() / "authority.cnf", OpensslConfig("IP:127.0.0.1"));
  std::vector<std::string> args = {
      "req",         "-x509",         "-config", "authority.cnf",
      "-extensions", "authority",     "-subj",   "/CN=cumulane test authority",
      "-keyout",     "authority.key", "-out",    "authority.pem"};
  args.insert(args.end(), kNewKey.begin(), kNewKey.end());
  Openssl(args);
}

// The name becomes the file stem and the CN: a repeated name overwrites the earlier files, and
// "authority" would overwrite the authority itself. The returned paths lie in this object's
// directory, so it must outlive whatever reads them.
TlsFiles TestAuthority::Issue(const std::string& name, const std::string& san) const {
  WriteFile(dir_.path() / (name + ".cnf"), OpensslConfig(san));
  // -CA and -CAkey make the authority the signer; with -x509 alone the certificate would be
  // self-signed, as the authority's is.
  std::vector<std::string> args = {"req",         "-x509",         "-config", name + ".cnf",
                                   "-extensions", "server",        "-subj",   "/CN=" + name,
                                   "-CA",         "authority.pem", "-CAkey",  "authority.key",
                                   "-keyout",     name + ".key",   "-out",    name + ".pem"};
  args.insert(args.end(), kNewKey.begin(), kNewKey.end());
  Openssl(args);
  return {dir_.path() / (name + ".pem"), dir_.path() / (name + ".key"), bundle()};
}

void TestAuthority::Openssl(const std::vector<std::string>& args) const {
  static const std::string openssl = FindOnPath("openssl");
  auto r = RunProgram(openssl, args, dir_.path(), {}, std::chrono::seconds(30));
  // A run killed at its limit has status -1 and so throws here as well.
  if (r.status != 0) throw std::runtime_error("openssl " + args.front() + " failed: " + r.err);
}

Service::Service(const std::vector<std::string>& extra_args, std::optional<TlsFiles> tls)
    : tls_(std::move(tls)) {
  std::string binary = CUMULANE_SERVICE_BIN;
  if (binary.empty()) throw std::runtime_error("cumulane-service was not built");
  int out_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // Port 0 lets the system choose a free port, so several services can run side by side; the real
  // port is read back below.
  std::vector<std::string> service_args{"--listen",
                                        "127.0.0.1:0",
                                        "--access-key-id",
                                        kAccessKeyId,
                                        "--access-key-secret",
                                        kAccessKeySecret,
                                        "--region",
                                        kRegion};
  service_args.insert(service_args.end(), extra_args.begin(), extra_args.end());
  if (tls_) {
    service_args.insert(service_args.end(),
                        {"--tls-cert", tls_->cert.string(), "--tls-key", tls_->key.string()});
  }
  ExecList argv = Arguments(binary, service_args);
  pid_ = ::fork();
  // Unlike RunProgram, execv passes on the test's environment, and standard error stays that of
  // the test run. Relative paths the service writes to end up in dir_.
  if (pid_ == 0) {
    ::dup2(out_pipe[1], 1);
    if (::chdir(dir_.path().c_str()) != 0) ::_exit(127);
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  // The first line is the address the service bound.
  std::string line;
  // Reading byte by byte stops exactly at the newline. A service that exits early ends the loop
  // through end of file, and whatever it printed goes into the error.
  char c = 0;
  pollfd pfd{out_pipe[0], POLLIN, 0};
  while (::poll(&pfd, 1, 20000) > 0 && ::read(out_pipe[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(out_pipe[0]);
  std::size_t at = line.find(tls_ ? "https://" : "http://");
  // The destructor does not run for an object whose constructor throws, so the process is killed
  // and reaped here.
  if (at == std::string::npos) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    throw std::runtime_error("cumulane-service did not report its address: " + line);
  }
  endpoint_ = line.substr(at);
  // Paths are appended directly to the endpoint, so a trailing carriage return or space would
  // break every URL.
  while (!endpoint_.empty() && (endpoint_.back() == '\r' || endpoint_.back() == ' ')) {
    endpoint_.pop_back();
  }
}

namespace {
// curl may deliver an answer in several pieces, none of them null-terminated. Returning anything
// but the full byte count makes it abort the transfer.
size_t Collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}
}  // namespace

std::string Service::Admin(const std::string& method, const std::string& path,
                           const std::string& body) const {
  CURL* curl = curl_easy_init();
  std::string answer;
  std::string url = endpoint_ + path;
  curl_slist* headers = nullptr;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Any other method is sent as a plain GET and its body is ignored.
  if (method == "POST") {
    // curl keeps only the pointer, so body must live until the transfer is done. The explicit size
    // lets it contain zero bytes.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    // The switches take JSON only, so no web page can post to them.
    headers = curl_slist_append(headers, "Content-Type: application/json");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  }
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
  if (tls_) {
    // The switches trust the authority but not the name: tests vary the name the service's
    // certificate is for, and must still set the service up.
    curl_easy_setopt(curl, CURLOPT_CAINFO, tls_->bundle.c_str());
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
  }
  CURLcode rc = curl_easy_perform(curl);
  // The handle refers to the header list, so it goes first, and both are released before the throw
  // below.
  curl_easy_cleanup(curl);
  curl_slist_free_all(headers);
  // Only transport failures throw; an HTTP error status still returns its body.
  if (rc != CURLE_OK) throw std::runtime_error("admin request failed: " + path);
  return answer;
}

void Service::Fault(const std::string& action, const std::string& fields) const {
  // `fields` is pasted in as bare JSON members without braces and must not be empty:
  // "\"mode\":\"x\"" for GetJobRun gives {"action":"GetJobRun","mode":"x"}.
  Admin("POST", "/admin/fault", "{\"action\":\"" + action + "\"," + fields + "}");
}

std::vector<std::string> Service::Requests() const {
  std::vector<std::string> lines;
  std::istringstream in(Admin("GET", "/admin/requests"));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> Service::Bodies() const {
  std::vector<std::string> bodies;
  for (const std::string& line : Requests()) bodies.push_back(BodyOf(line));
  return bodies;
}

std::vector<std::string> Service::Actions() const {
  std::vector<std::string> actions;
  for (const auto& body : Bodies()) actions.push_back(JsonAt(body, "/Action"));
  return actions;
}

std::string Service::LastBody() const {
  auto requests = Requests();
  return requests.empty() ? "<none>" : BodyOf(requests.back());
}

Service::~Service() {
  // Waiting here makes sure the process has ended before dir_, destroyed after this body, removes
  // its working directory. The guard matters because kill with -1 would signal every process it
  // may reach.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

}  // namespace e2e
