// Runs the real binaries for end-to-end tests: a temporary working and config directory,
// cumulane-submit as a child process with its standard output captured, and
// cumulane-service on a free loopback port, plain or with a throw-away TLS authority; and the
// small text helpers the tests share (JSON pointers, patterns, the usage text), so that no
// test file parses JSON or builds patterns of its own.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

struct RunResult {
  int status = -1;  // exit status, or -1 when the process did not exit normally
  std::string out;  // standard output
  std::string err;  // standard error
};

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

void WriteFile(const std::filesystem::path& path, const std::string& text);
std::string ReadFile(const std::filesystem::path& path);

// The lines of a log file with the date, time and source prefix cut off: "[I] message".
std::vector<std::string> LogMessages(const std::filesystem::path& log_file);

// Runs a program with exactly the given environment (plus PATH) in the directory `cwd`,
// and kills it if it runs longer than `limit`.
// `watch`, when given, sees the output so far after every chunk, with the process id, and
// may signal the process or change the world around it: standard output after each chunk of
// it, standard error after each chunk of that.
using Watcher = std::function<void(const std::string& out, pid_t pid)>;
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::filesystem::path& cwd,
                     const std::map<std::string, std::string>& env,
                     std::chrono::seconds limit = std::chrono::seconds(60),
                     const Watcher& watch = {});

// A job engine as the tests drive it: its connection value (empty for Spark, the default), a
// submission it accepts, and its service actions.
struct JobEngine {
  std::string name;
  std::vector<std::string> submission;
  std::string start, get, list, cancel;
  // The keys of its run record in a JSON document, in the order of the record's table.
  std::vector<std::string> run_keys;
  // A run of fixed attributes for the service's /admin/run, "{ID}" and "{STATE}" to be filled
  // in (see Fill), so whole outputs can be compared.
  std::string fixed_run;
};
// Spark, Flink and Ray, in that order.
const std::vector<JobEngine>& JobEngines();
// The options of an engine's submission before its "--name": what it asks for to run on.
std::vector<std::string> ResourceArgs(const JobEngine& engine);
// The words of `first`, then those of `then`.
std::vector<std::string> ArgsThen(std::vector<std::string> first,
                                  const std::vector<std::string>& then);
// "spark" for the default engine, else its value.
std::string EngineLabel(const JobEngine& engine);

// The usage text as the client generates it; a unit test holds it to the golden file.
std::string Usage();
// One engine's block of the usage text ("spark", "flink", "ray", "velk", "sync"): its options
// after "Options:", up to the blank line before the next block. Empty for an unknown engine.
std::string EngineHelp(const std::string& engine);

// The value at a JSON pointer ("/Data/State") of a JSON document, as text: a string as its
// characters, anything else as compact JSON. "<none>" when the document does not parse or has
// nothing there.
std::string JsonAt(const std::string& doc, const std::string& pointer);
// The keys of the object at a JSON pointer, in the document's order; empty when there is no
// object there.
std::vector<std::string> JsonKeys(const std::string& doc, const std::string& pointer = "");

// The first group of the first match of a pattern (ECMAScript) in the text, or "<none>".
std::string Capture(const std::string& text, const std::string& pattern);
// The text with every match of the pattern replaced: the way to mask times and ids that the
// service makes up, so that the rest can be compared exactly.
std::string ReplaceMatches(const std::string& text, const std::string& pattern,
                           const std::string& with);
// The template with every "{name}" replaced by its value.
std::string Fill(std::string text, const std::map<std::string, std::string>& values);

// The body the client sent, from one journal line of the service (secrets masked there).
std::string BodyOf(const std::string& recorded);

// A workspace for one test: a working directory and a config directory with the
// connection and version files.
class Workspace {
 public:
  Workspace();
  void WriteConnection(const std::string& toml);
  void WriteStandardConnection(const std::string& endpoint, const std::string& engine = "");
  void WriteAppVersion(const std::string& text);

  RunResult Submit(const std::vector<std::string>& args,
                   std::map<std::string, std::string> env = {}) const;
  // Runs with standard output on a terminal (a pseudo-terminal), as a user at a console.
  RunResult SubmitOnTerminal(const std::vector<std::string>& args,
                             std::map<std::string, std::string> env = {}) const;
  RunResult SubmitWatching(const std::vector<std::string>& args, const Watcher& watch) const;
  // Runs the client through `sh -c SCRIPT` with its command line as "$@", for what Submit
  // cannot set up: a closed or stalled stream, a reader that goes away.
  RunResult SubmitThroughShell(const std::string& script,
                               const std::vector<std::string>& args) const;
  std::vector<std::string> Log() const { return LogMessages(work() / "log.log"); }

  std::filesystem::path work() const { return dir_.path() / "work"; }
  std::filesystem::path conf() const { return dir_.path() / "conf"; }
  // The home folder the client sees: empty, so no test reads the real one.
  std::filesystem::path home() const { return dir_.path() / "home"; }

 private:
  TempDir dir_;
};

inline constexpr const char* kAccessKeyId = "AKIDE2E";
inline constexpr const char* kAccessKeySecret = "e2e-secret-key-value";
inline constexpr const char* kRegion = "cn-e2e-1";

// What the service needs to speak https, and what a client needs to trust it.
struct TlsFiles {
  std::filesystem::path cert;    // the server's certificate, PEM
  std::filesystem::path key;     // its private key, PEM
  std::filesystem::path bundle;  // the authority that signed it, PEM
};

// A certificate authority made at test time with the openssl command in a temporary
// directory, which goes with it: no key outlives the test.
class TestAuthority {
 public:
  TestAuthority();
  // A server certificate whose only subject alternative name is `san` ("IP:127.0.0.1",
  // "DNS:elsewhere.test"); `name` keeps the files of several apart.
  TlsFiles Issue(const std::string& name, const std::string& san) const;
  std::filesystem::path bundle() const { return dir_.path() / "authority.pem"; }

 private:
  void Openssl(const std::vector<std::string>& args) const;
  TempDir dir_;
};

// cumulane-service on 127.0.0.1 with a port of its own choosing; stopped on destruction.
// With `tls` it serves https, and the admin switches trust the given authority.
class Service {
 public:
  explicit Service(const std::vector<std::string>& extra_args = {},
                   std::optional<TlsFiles> tls = std::nullopt);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;
  // "http://127.0.0.1:PORT", or "https://127.0.0.1:PORT"
  const std::string& endpoint() const { return endpoint_; }

  // The unsigned test switches under /admin/: the answer body.
  std::string Admin(const std::string& method, const std::string& path,
                    const std::string& body = "") const;
  // Makes the next answers of an action go wrong: {"mode":...} merged with the action.
  void Fault(const std::string& action, const std::string& fields) const;
  // The requests the service received since the last clear, one JSON object each.
  std::vector<std::string> Requests() const;
  // The bodies of those requests, in order.
  std::vector<std::string> Bodies() const;
  // The "Action" of each request body received, in order.
  std::vector<std::string> Actions() const;
  // The body of the last request, or "<none>" before any.
  std::string LastBody() const;

 private:
  pid_t pid_ = -1;
  std::string endpoint_;
  std::optional<TlsFiles> tls_;
  TempDir dir_;
};

}  // namespace e2e
