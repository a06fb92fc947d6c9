#include "logging/log.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "logging/tracklog.h"
#include "support/loopback.h"
#include "test_support.h"

namespace logtest::deep {
// Logs from a known namespace and line so the prefix can be checked in full.
int LogHere() {
  // The log call must stay on the very next line, since RecordFormat compares this number with the
  // one in the record.
  const int line = __LINE__ + 1;
  logging::Infof("hello {} {}", 42, "x");
  return line;
}
}  // namespace logtest::deep

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// A final newline does not add an empty line, so "a\nb\n" gives two entries and the size can be
// used as the number of records.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The message part of a record line: what follows the "(function): " of its prefix.
std::string MessageOf(const std::string& line) {
  // The first match is the prefix's own, so a message that itself contains "): " is returned
  // whole. A line without the mark comes back unchanged and shows up in the failed comparison.
  std::size_t at = line.find("): ");
  return at == std::string::npos ? line : line.substr(at + 3);
}

// Sends everything written to standard output into a file until Stop().
class StdoutCapture {
 public:
  explicit StdoutCapture(const fs::path& path) : path_(path) {
    // Text still buffered belongs to the old output and must leave before the descriptor is
    // switched.
    std::fflush(stdout);
    saved_ = ::dup(STDOUT_FILENO);
    // Truncating lets several captures in a row use the same path, each starting empty.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
  }
  // Restores standard output even when a failed ASSERT leaves the test before Stop() is called.
  ~StdoutCapture() { Stop(); }
  std::string Stop() {
    if (saved_ >= 0) {
      // Flushed while the descriptor still points at the file; later, the buffered text would go
      // to the restored output and be missing from the capture.
      std::fflush(stdout);
      ::dup2(saved_, STDOUT_FILENO);
      ::close(saved_);
      // Marks the output as restored, so a second Stop(), such as the destructor's, only reads the
      // file again.
      saved_ = -1;
    }
    return test_support::ReadText(path_);
  }

 private:
  fs::path path_;
  int saved_ = -1;
};

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X's in place, so the pattern has to be a writable string, and it
    // holds the real directory name afterwards.
    std::string pattern = (fs::temp_directory_path() / "log-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // Back to the state of the test process: no log file, and silent.
    logging::Params initial;
    initial.DisableStdOut = true;
    initial.DisableUdpLog = true;
    // One above the fatal level, so that records up to and including fatal fall below the
    // threshold.
    initial.Level = logging::kFatal + 1;
    (void)logging::Init(initial);
    // Removed only after Init has moved the logger off the file in this directory.
    fs::remove_all(dir_);
  }

  // The level is the lowest one that is still written. With echo and UDP off, the file is the only
  // output until a test changes the returned parameters.
  logging::Params FileParams(std::int64_t level, const std::string& name = "log.log") {
    logging::Params p;
    p.Path = (dir_ / name).string();
    p.MaxSize = 200;
    p.MaxBackups = 5;
    p.MaxAge = 1;
    p.DisableStdOut = true;
    p.Level = level;
    p.DisableUdpLog = true;
    return p;
  }

  // Nothing is flushed or closed before this read, so the tests rely on a record being in the file
  // once its log call returns.
  std::string Log(const std::string& name = "log.log") {
    return test_support::ReadText(dir_ / name);
  }

  fs::path dir_;
};

TEST_F(LogTest, RecordFormat) {
  ASSERT_TRUE(logging::Init(FileParams(0)));
  int line = logtest::deep::LogHere();
  // regex_match has to cover the whole text, so this also proves that exactly one record with one
  // newline was written.
  std::regex want(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} \[I\] log_test\.cpp:)" +
                  std::to_string(line) + R"( \(logtest::deep::LogHere\): hello 42 x\n)");
  std::string text = Log();
  EXPECT_TRUE(std::regex_match(text, want)) << text;
}

// The enclosing function is kept and the lambda added as "::<lambda>", without its parameter list.
// The "{anonymous}" spelling is GCC's.
TEST_F(LogTest, RecordFromALambdaNamesItsEnclosingFunction) {
  ASSERT_TRUE(logging::Init(FileParams(0)));
  [] { logging::Errorf("inside"); }();
  EXPECT_NE(Log().find("({anonymous}::LogTest_RecordFromALambdaNamesItsEnclosingFunction_Test::"
                       "TestBody::<lambda>): inside\n"),
            std::string::npos)
      << Log();
}

// The threshold is inclusive: at 3 the info record stays and debug goes, at 5 the errors stay, and
// at 6 nothing is left. Levels 0 and 2 give the same result because nothing below debug is logged
// here.
TEST_F(LogTest, LevelFiltering) {
  struct Case {
    std::int64_t level;
    std::vector<std::string> letters;
  } cases[] = {
      {0, {"D", "I", "E", "E"}}, {2, {"D", "I", "E", "E"}}, {3, {"I", "E", "E"}},
      {4, {"E", "E"}},           {5, {"E", "E"}},           {6, {}},
  };
  for (const auto& c : cases) {
    // Each level writes to its own file, so records of an earlier case are not counted again.
    std::string name = "level" + std::to_string(c.level) + ".log";
    ASSERT_TRUE(logging::Init(FileParams(c.level, name)));
    logging::Debugf("d");
    logging::Infof("i");
    logging::Error("e");
    logging::Errorf("e{}", 2);
    std::vector<std::string> letters;
    for (const auto& line : Lines(Log(name))) {
      std::smatch m;
      ASSERT_TRUE(std::regex_search(line, m, std::regex(R"(\[([A-Z]+)\])"))) << line;
      letters.push_back(m[1]);
    }
    EXPECT_EQ(letters, c.letters) << "level " << c.level;
  }
}

TEST_F(LogTest, SetLevelAfterInit) {
  ASSERT_TRUE(logging::Init(FileParams(0)));
  // Takes effect without another Init: info (3) is now below the threshold and error (5) is above
  // it.
  logging::SetLevel(4);
  EXPECT_EQ(logging::GetLevel(), 4);
  logging::Infof("dropped");
  logging::Errorf("kept");
  std::vector<std::string> lines = Lines(Log());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(MessageOf(lines[0]), "kept");
}

TEST_F(LogTest, NewlineAddedOnlyWhenMissing) {
  ASSERT_TRUE(logging::Init(FileParams(0)));
  logging::Infof("one\n");
  logging::Infof("two");
  logging::Error("three\n");
  // An empty message still makes a record, consisting of the prefix and the added newline.
  logging::Infof("");
  std::string text = Log();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4) << text;
  std::vector<std::string> lines = Lines(text);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(MessageOf(lines[0]), "one");
  EXPECT_EQ(MessageOf(lines[1]), "two");
  EXPECT_EQ(MessageOf(lines[2]), "three");
  EXPECT_TRUE(lines[3].ends_with("): ")) << lines[3];
}

// A value cannot forge a record of its own: inside a record every line end and control
// character is escaped.
TEST_F(LogTest, OneRecordIsOneLine) {
  ASSERT_TRUE(logging::Init(FileParams(0)));
  logging::Infof("name: {}",
                 "x\n2024/01/01 00:00:00 [I] main.cpp:1 (main): FORGED\r\x1b]0;t\x07\x7f\tend\n");
  std::vector<std::string> lines = Lines(Log());
  ASSERT_EQ(lines.size(), 1u);
  // The value's last newline simply ends the record and is not escaped, while the one after "x"
  // becomes a backslash and an n. The tab is the one control character here that passes through as
  // it is.
  EXPECT_EQ(MessageOf(lines[0]),
            "name: x\\n2024/01/01 00:00:00 [I] main.cpp:1 (main): "
            "FORGED\\r\\x1b]0;t\\x07\\x7f\tend");
}

// A blank goes between two neighbours only when neither of them is text. In "a", 1, 2.5, "b" that
// holds just for 1 and 2.5, giving "a1 2.5b". A platform::Error does not count as text, so two of
// them are separated, but one that follows a literal is not. std::string and std::string_view
// count as text like literals do.
TEST_F(LogTest, ErrorJoinsValuesWithBlanksOnlyBetweenNonText) {
  ASSERT_TRUE(logging::Init(FileParams(0)));
  platform::Error x("x");
  logging::Error("Failed to load connection", x);
  logging::Error(1, 2);
  logging::Error("a", 1, 2.5, std::string("b"));
  logging::Error(x, platform::Error("y"));
  logging::Error(std::string("flag "), true, -3);
  logging::Error(std::string_view("k="), 7, "v");
  std::vector<std::string> want = {
      "Failed to load connectionx", "1 2", "a1 2.5b", "x y", "flag true -3", "k=7v"};
  std::vector<std::string> got;
  for (const auto& line : Lines(Log())) got.push_back(MessageOf(line));
  EXPECT_EQ(got, want);
}

// Without a file the record goes to standard output even when the echo is disabled, and the echo
// then adds a second copy. With a file, standard output gets only the echo.
TEST_F(LogTest, EchoToStandardOutput) {
  struct Case {
    bool file;
    bool disable_stdout;
    int stdout_copies;
  } cases[] = {{true, true, 0}, {true, false, 1}, {false, true, 1}, {false, false, 2}};
  for (const auto& c : cases) {
    logging::Params p = FileParams(0, "echo.log");
    if (!c.file) p.Path.clear();
    p.DisableStdOut = c.disable_stdout;
    // The cases share this name, so a leftover would spoil both the count of one record and the
    // check that no file was created.
    fs::remove(dir_ / "echo.log");
    StdoutCapture capture(dir_ / "stdout.txt");
    ASSERT_TRUE(logging::Init(p));
    logging::Infof("echo {}", 1);
    // Stopped before the checks, so that their failure messages reach the real standard output.
    std::string out = capture.Stop();
    std::string where =
        "file " + std::to_string(c.file) + " disable " + std::to_string(c.disable_stdout);

    std::vector<std::string> lines = Lines(out);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(c.stdout_copies)) << where << "\n" << out;
    for (const auto& line : lines) EXPECT_EQ(MessageOf(line), "echo 1") << where;
    if (c.file) {
      std::string file = Log("echo.log");
      EXPECT_EQ(Lines(file).size(), 1u) << where;
      // The echo must match the file byte for byte, time stamp included.
      if (c.stdout_copies == 1) {
        EXPECT_EQ(out, file) << where;
      }
    } else {
      EXPECT_FALSE(fs::exists(dir_ / "echo.log")) << where;
      // The size check above guarantees at least one line here; with two, both copies must be
      // identical.
      EXPECT_EQ(lines[0], lines.back()) << where;
    }
  }
}

// Each thread's body is a run of 100 equal letters, and the pattern accepts only an unbroken run.
// Two records mixed together would fail the match, and a lost one would change the total of 600
// lines.
TEST_F(LogTest, ConcurrentRecordsNeverInterleave) {
  ASSERT_TRUE(logging::Init(FileParams(0)));
  constexpr int kPerThread = 300;
  auto worker = [](char tag) {
    std::string body(100, tag);
    for (int i = 0; i < kPerThread; ++i) logging::Infof("{} {}", body, i);
  };
  std::thread a(worker, 'a');
  std::thread b(worker, 'b');
  a.join();
  b.join();
  std::regex record(
      R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} \[I\] log_test\.cpp:\d+ \(.*\): (a{100}|b{100}) \d+)");
  std::vector<std::string> lines = Lines(Log());
  ASSERT_EQ(lines.size(), 2u * kPerThread);
  for (const auto& line : lines) ASSERT_TRUE(std::regex_match(line, record)) << line;
}

// The return type, parameters, trailing qualifiers and "[with ...]" part are dropped. The hard
// rows are those where a blank or bracket is no boundary: the blank in "std::expected<void,
// platform::Error>", the "()" of operator(), the lone '<' of operator<, and the blank in a
// conversion operator such as "operator bool". Lambdas lose their parameter lists but keep the
// functions around them.
TEST(LogNames, QualifiedFunctionName) {
  struct Case {
    const char* pretty;
    const char* want;
  } cases[] = {
      {"std::expected<void, platform::Error> utils::BaseClient::LoadConnection()",
       "utils::BaseClient::LoadConnection"},
      {"int main(int, char**)", "main"},
      {"ns::X::X()", "ns::X::X"},
      {"ns::X::~X()", "ns::X::~X"},
      {"virtual void Suite_Case_Test::TestBody()", "Suite_Case_Test::TestBody"},
      {"static std::expected<void, int> ns::X::st()", "ns::X::st"},
      {"const char* ns::Name(const std::map<int, int>&)", "ns::Name"},
      {"bool ns::X::operator<(const ns::X&) const", "ns::X::operator<"},
      {"ns::X& ns::X::operator<<=(int)", "ns::X::operator<<="},
      {"void ns::X::operator()(int)", "ns::X::operator()"},
      {"ns::X::operator bool() const", "ns::X::operator bool"},
      {"ns::X::operator std::map<int, int>() const", "ns::X::operator std::map<int, int>"},
      {"std::vector<T> ns::X::tmpl(T) [with T = int]", "ns::X::tmpl"},
      {"void ns::Y<T>::f() const & [with T = std::__cxx11::basic_string<char>]", "ns::Y<T>::f"},
      {"void ns::{anonymous}::anon()", "ns::{anonymous}::anon"},
      {"ns::X::st()::<lambda(int)>", "ns::X::st::<lambda>"},
      {"ns::X::st()::<lambda()>::<lambda()>", "ns::X::st::<lambda>::<lambda>"},
      {"main(int, char**)::<lambda(auto:11)> [with auto:11 = int]", "main::<lambda>"},
      {"<lambda()>", "<lambda>"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(logging::QualifiedFunctionName(c.pretty), c.want) << c.pretty;
  }
}

// Only 0 to 6 have a letter; values on either side, down to the smallest integer, give "NAN".
TEST(LogNames, LevelLetter) {
  struct Case {
    std::int64_t level;
    const char* letter;
  } cases[] = {{0, "A"}, {1, "T"}, {2, "D"},   {3, "I"},    {4, "W"},
               {5, "E"}, {6, "F"}, {7, "NAN"}, {-1, "NAN"}, {INT64_MIN, "NAN"}};
  for (const auto& c : cases) EXPECT_EQ(logging::LevelLetter(c.level), c.letter) << c.level;
}

TEST(LogNames, TrackDatagramBytes) {
  logging::Params empty;
  // The s suffix makes a std::string that keeps the final NUL, which is part of the datagram; a
  // plain literal would be compared only up to it. Unset address and process name leave their
  // places empty and the process id shows as 0, hence "::0".
  EXPECT_EQ(logging::TrackDatagram(empty, "E", "hello"), "[E ::0]: hello\0"s);

  logging::Params named;
  named.WorkIpString = "10.1.2.3";
  named.ProcessName = "submit";
  named.ProcessId = 4242;
  EXPECT_EQ(logging::TrackDatagram(named, "W", ""), "[W 10.1.2.3:submit:4242]: \0"s);
}

// A UDP socket on 127.0.0.1 standing in for the track collector.
class Collector {
 public:
  Collector() {
    const test_support::LoopbackSocket socket = test_support::BindLoopback(SOCK_DGRAM);
    fd_ = socket.fd;
    port_ = static_cast<std::uint16_t>(socket.port);
    timeval wait{5, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  }
  ~Collector() { ::close(fd_); }
  std::uint16_t Port() const { return port_; }
  // The next datagram, or "<none>" when none is waiting (or arrives within the time-out).
  std::string Receive(bool wait = true) {
    char buffer[65536];
    ssize_t n = ::recv(fd_, buffer, sizeof buffer, wait ? 0 : MSG_DONTWAIT);
    return n < 0 ? "<none>" : std::string(buffer, static_cast<std::size_t>(n));
  }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

TEST_F(LogTest, ErrorRecordsReachTheTrackCollector) {
  Collector collector;
  // Zero would mean that the socket was not bound.
  ASSERT_NE(collector.Port(), 0);
  logging::Params p = FileParams(0);
  p.DisableUdpLog = false;
  p.TrackLogPort = collector.Port();
  p.WorkIpString = "10.0.0.7";
  p.ProcessName = "cs";
  p.ProcessId = 99;
  ASSERT_TRUE(logging::Init(p));

  logging::Infof("not tracked");
  // The next two calls must stay on consecutive lines: the expected texts use this number and the
  // one after it.
  const int line = __LINE__ + 1;
  logging::Errorf("boom {}", 7);
  logging::Error("Failed to load connection", platform::Error("x"));
  // The record is sent without its date and time, and below it ends in a NUL instead of a newline.
  std::string head = "[E 10.0.0.7:cs:99]: [E] log_test.cpp:";
  std::string function =
      " ({anonymous}::LogTest_ErrorRecordsReachTheTrackCollector_Test::TestBody): ";
  EXPECT_EQ(collector.Receive(), head + std::to_string(line) + function + "boom 7" + '\0');
  EXPECT_EQ(collector.Receive(),
            head + std::to_string(line + 1) + function + "Failed to load connectionx" + '\0');
  // Does not wait: the two errors have been taken, so anything still queued would be the info
  // record or a duplicate.
  EXPECT_EQ(collector.Receive(false), "<none>");
  // Tracking does not replace the file, which holds the info record and both errors.
  EXPECT_EQ(Lines(Log()).size(), 3u);

  // Turned off, nothing more is sent.
  p.DisableUdpLog = true;
  ASSERT_TRUE(logging::Init(p));
  logging::Errorf("quiet");
  EXPECT_EQ(collector.Receive(false), "<none>");
}

// The port is left at its default, so no collector is listening. Both errors must still reach the
// file, in order and with no extra records about the sending.
TEST_F(LogTest, TrackPathToPortZeroChangesNothingElse) {
  logging::Params p = FileParams(0);
  p.DisableUdpLog = false;
  ASSERT_TRUE(logging::Init(p));
  logging::Error("first");
  logging::Errorf("second");
  std::vector<std::string> lines = Lines(Log());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(MessageOf(lines[0]), "first");
  EXPECT_EQ(MessageOf(lines[1]), "second");
}

}  // namespace
