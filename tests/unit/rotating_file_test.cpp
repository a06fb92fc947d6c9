/*
 * Drives a rotating log writer against a real directory and judges it by the file names and
 * contents it leaves there. The fixture makes a temporary directory and hands out options whose
 * clock reads now_, so a test moves time by changing that field and can foretell the name of a
 * backup. Time therefore has to be moved before the write that is to rotate. Tests that go through
 * several rounds on disk empty the directory themselves, as the fixture prepares it once per test.
 * The later tests add a second writer on the same path and a process-wide limit on file size.
 */
#include "platform/rotating_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;
using namespace std::chrono_literals;

// The fields are read in the zone the test runs in, so the stamps expected below hold in any zone.
// std::tm counts years from 1900 and months from 0, which turns 2024-08 into 124 and 7; it has no
// fraction of a second, so the milliseconds are added afterwards.
Clock::time_point LocalTime(int year, int month, int day, int hour, int minute, int second,
                            int millis = 0) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // -1 leaves it to mktime to find out whether daylight saving applies; 0 would move a summer time
  // by an hour in zones that have it.
  local.tm_isdst = -1;
  return Clock::from_time_t(std::mktime(&local)) + std::chrono::milliseconds(millis);
}

class RotatingFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the six X's in place, so it needs a writable string, and
    // dir_ can take the name only after the call.
    std::string pattern = (fs::temp_directory_path() / "rotating-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    now_ = LocalTime(2024, 8, 14, 10, 30, 0);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A writer on dir/log.log whose size unit is one byte and whose clock is now_.
  platform::RotatingFileOptions Options(std::int64_t max_bytes, std::int64_t backups = 0,
                                        std::int64_t age = 0) {
    platform::RotatingFileOptions o;
    o.Path = (dir_ / "log.log").string();
    o.MaxSize = max_bytes;
    o.MaxBackups = backups;
    o.MaxAge = age;
    o.SizeUnit = 1;
    // The lambda captures the fixture, not a time: a writer already built sees each later change
    // of now_.
    o.Clock = [this] { return now_; };
    return o;
  }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    // A directory is listed in no particular order. Once sorted, '-' comes before '.', so backups
    // stand before log.log, as the expected lists have it.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string Read(const std::string& name) const { return test_support::ReadText(dir_ / name); }

  // The stream is a temporary, closed at the end of the statement, so the text is in the file
  // before the next step looks at it.
  void Touch(const std::string& name) const { std::ofstream(dir_ / name) << "old\n"; }

  // Takes the name from the code under test; the BackupNames test is what pins its form.
  std::string Stamped(Clock::time_point when) const {
    return fs::path(platform::RotatingFile::BackupName((dir_ / "log.log").string(), when))
        .filename()
        .string();
  }

  fs::path dir_;
  Clock::time_point now_;
};

TEST_F(RotatingFileTest, BackupNames) {
  // The stamp goes before the last extension alone, so x.tar.gz becomes x.tar-(stamp).gz, and at
  // the end of a name without one. Milliseconds are padded to three digits, 9 giving 009, and the
  // directory part comes back as it was, "./" included.
  struct Case {
    const char* path;
    Clock::time_point when;
    const char* want;
  } cases[] = {
      {"./log.log", LocalTime(2024, 8, 14, 10, 30, 0), "./log-2024-08-14T10-30-00.000.log"},
      {"/var/a/app", LocalTime(2024, 1, 2, 3, 4, 5, 678), "/var/a/app-2024-01-02T03-04-05.678"},
      {"d/x.tar.gz", LocalTime(1999, 12, 31, 23, 59, 59, 9), "d/x.tar-1999-12-31T23-59-59.009.gz"},
      {"log.log", LocalTime(2024, 8, 14, 9, 5, 3, 120), "log-2024-08-14T09-05-03.120.log"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::RotatingFile::BackupName(c.path, c.when), c.want) << c.path;
  }
}

// A log path that is a link, a FIFO or a directory is no log file: nothing is written
// anywhere, and the next write still tries afresh.
TEST_F(RotatingFileTest, RefusesAnythingButARegularFile) {
  // The link's target has known text, so a write that followed the link would show up in it.
  Touch("target");
  fs::create_symlink(dir_ / "target", dir_ / "log.log");
  {
    platform::RotatingFile file(Options(100));
    EXPECT_FALSE(file.Write("record\n"));
  }
  EXPECT_EQ(Read("target"), "old\n");

  fs::remove(dir_ / "log.log");
  // Now the link points at nothing: an open that followed it and was allowed to create would bring
  // the target into being.
  fs::create_symlink(dir_ / "missing", dir_ / "log.log");
  {
    platform::RotatingFile file(Options(100));
    EXPECT_FALSE(file.Write("record\n"));
  }
  EXPECT_FALSE(fs::exists(dir_ / "missing"));

  fs::remove(dir_ / "log.log");
  ASSERT_EQ(::mkfifo((dir_ / "log.log").c_str(), 0600), 0);
  {
    platform::RotatingFile file(Options(100));
    EXPECT_FALSE(file.Write("record\n"));  // would block for ever without a reader
  }

  fs::remove(dir_ / "log.log");
  fs::create_directory(dir_ / "log.log");
  // This writer lives on past the change of the path, so the same object has to fail once and then
  // succeed.
  platform::RotatingFile file(Options(100));
  EXPECT_FALSE(file.Write("record\n"));
  // fs::remove throws on a directory that is not empty, so this step also shows that nothing was
  // put inside.
  fs::remove(dir_ / "log.log");
  EXPECT_TRUE(file.Write("record\n"));
  EXPECT_EQ(Read("log.log"), "record\n");
}

TEST_F(RotatingFileTest, RotatesOnlyWhenARecordWouldMakeTheFileLarger) {
  platform::RotatingFile file(Options(10));
  ASSERT_TRUE(file.Write("12345"));
  ASSERT_TRUE(file.Write("67890"));  // exactly the limit: no rotation yet
  EXPECT_EQ(Names(), std::vector<std::string>{"log.log"});

  // 10 + 3 = 13 bytes would pass the limit of 10, so the full file is moved aside first and the
  // record starts the new one.
  ASSERT_TRUE(file.Write("abc"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"log-2024-08-14T10-30-00.000.log", "log.log"}));
  EXPECT_EQ(Read("log-2024-08-14T10-30-00.000.log"), "1234567890");
  EXPECT_EQ(Read("log.log"), "abc");
}

TEST_F(RotatingFileTest, OversizedRecordIsKeptInAFreshFile) {
  platform::RotatingFile file(Options(10));
  ASSERT_TRUE(file.Write("abc"));
  // These 30 bytes exceed the limit even in an empty file. The record is written whole, neither
  // split nor refused.
  ASSERT_TRUE(file.Write("a record longer than the limit"));
  EXPECT_EQ(Read("log-2024-08-14T10-30-00.000.log"), "abc");
  EXPECT_EQ(Read("log.log"), "a record longer than the limit");
}

TEST_F(RotatingFileTest, KeepsTheNewestBackups) {
  struct Case {
    std::int64_t max_backups;
    // Backups left at the end: a MaxBackups of 0 still keeps one, just as 1 does.
    std::size_t kept;
  } cases[] = {{0, 1}, {1, 1}, {3, 3}};
  for (const auto& c : cases) {
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    now_ = LocalTime(2024, 8, 14, 10, 30, 0);
    platform::RotatingFile file(Options(4, c.max_backups));
    std::vector<std::string> backups;
    for (int i = 0; i < 6; ++i) {
      if (i > 0) backups.push_back(Stamped(now_));  // this write rotates at now_
      // Each record is four bytes, exactly the limit, so every write after the first rotates: five
      // backups from six writes.
      ASSERT_TRUE(file.Write(std::to_string(i) + "..."));
      // A new second for each write gives each backup a name of its own.
      now_ += 1s;
    }
    // The stamps have a fixed width, so the order of rotation is also the sorted order. With 3
    // kept, the backups of 10:30:03, 10:30:04 and 10:30:05 remain.
    std::vector<std::string> want(backups.end() - static_cast<long>(c.kept), backups.end());
    want.push_back("log.log");
    EXPECT_EQ(Names(), want) << "MaxBackups " << c.max_backups;
    EXPECT_EQ(Read("log.log"), "5...");
  }
}

TEST_F(RotatingFileTest, RemovesBackupsOlderThanMaxAgeOnFirstOpen) {
  struct Case {
    std::int64_t max_age;
    std::vector<std::string> kept_ages;
  } cases[] = {
      {0, {"1h", "2d", "29d"}},  // 0 means 30 days
      {1, {"1h"}},
  };
  for (const auto& c : cases) {
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    // All these files are created at about the same moment, so their ages can come only from the
    // stamps in their names.
    std::map<std::string, std::string> by_age = {
        {"1h", Stamped(now_ - 1h)},
        {"2d", Stamped(now_ - 48h)},
        {"29d", Stamped(now_ - 29 * 24h)},
        {"31d", Stamped(now_ - 31 * 24h)},
    };
    for (const auto& [age, name] : by_age) Touch(name);
    // Look-alikes that are not rotated copies of this file stay untouched.
    Touch("log-not-a-time.log");
    // This one has another stem and the next another extension. Their stamps are far older than
    // either limit, so a looser match on names would delete them.
    Touch("other-2000-01-01T00-00-00.000.log");
    Touch("log-2000-01-01T00-00-00.000.txt");

    // Ten backups are allowed and there are four, so the count removes none and what disappears
    // does so by age.
    platform::RotatingFile file(Options(1000, 10, c.max_age));
    // One byte is far below the limit of 1000: nothing rotates, and the old backups go because the
    // file is opened.
    ASSERT_TRUE(file.Write("x"));

    std::vector<std::string> want = {"log-2000-01-01T00-00-00.000.txt", "log-not-a-time.log",
                                     "log.log", "other-2000-01-01T00-00-00.000.log"};
    for (const auto& age : c.kept_ages) want.push_back(by_age[age]);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(Names(), want) << "MaxAge " << c.max_age;
  }
}

TEST_F(RotatingFileTest, CreatesOwnerOnlyFilesAndAppendsToAnExistingOne) {
  std::ofstream(dir_ / "log.log") << "earlier\n";
  platform::RotatingFile file(Options(20));
  // The 8 bytes already there count towards the limit: 8 + 6 = 14 fits in 20, while the 17 bytes
  // of the next record would make 31.
  ASSERT_TRUE(file.Write("later\n"));
  EXPECT_EQ(Read("log.log"), "earlier\nlater\n");

  ASSERT_TRUE(file.Write("this one rotates\n"));
  struct stat info {};
  ASSERT_EQ(::stat((dir_ / "log.log").c_str(), &info), 0);
  // The mode is checked only after the rotation, because the first log.log was made by the test's
  // own stream. The mask drops the file type bits.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(Read("log.log"), "this one rotates\n");
}

TEST_F(RotatingFileTest, FailedOpeningIsRetriedByTheNextWrite) {
  platform::RotatingFileOptions o = Options(100);
  // The parent directory does not exist, and the writer reports that instead of creating it.
  o.Path = (dir_ / "later" / "log.log").string();
  platform::RotatingFile file(o);
  auto failed = file.Write("lost\n");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Message(), "open " + o.Path + ": No such file or directory");

  fs::create_directory(dir_ / "later");
  ASSERT_TRUE(file.Write("kept\n"));
  EXPECT_EQ(Read("later/log.log"), "kept\n");
}

// Runs in one directory share its log. A long run (a log follower) that still holds the file
// another run has moved aside, and perhaps pruned, goes on writing to the file at the path.
TEST_F(RotatingFileTest, FollowsARotationDoneByAnotherWriter) {
  for (int rotations : {1, 2}) {  // the follower's file moved aside, or pruned too
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    platform::RotatingFile follower(Options(12, 1));
    platform::RotatingFile other(Options(12, 1));
    // With a limit of 12, 6 + 7 = 13 bytes makes the other writer's first record rotate, and 7 + 7
    // = 14 its second. As one backup is kept, the second rotation deletes the file the follower
    // opened.
    ASSERT_TRUE(follower.Write("first\n"));
    for (int i = 0; i < rotations; ++i) {
      now_ += 1s;
      ASSERT_TRUE(other.Write("other.\n"));  // rotates the shared file away
    }
    // 7 + 3 = 10 bytes fit, so the follower adds to the current file without rotating it again.
    ASSERT_TRUE(follower.Write("f2\n"));
    EXPECT_EQ(Read("log.log"), "other.\nf2\n") << rotations << " rotations";
  }
}

// Lets the file grow only to `bytes` while it lives, as a full disk would.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limit = saved_;
    // Only the soft limit is lowered; a process may raise it again up to the unchanged hard limit
    // without privileges.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // Going over the limit raises SIGXFSZ, which by default ends the process. Once it is ignored,
    // the write fails with an error the writer can report.
    old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit saved_{};
  sighandler_t old_handler_ = nullptr;
};

// A record cut short on a full disk leaves the file without a line end; the next record,
// of this run or the next, starts a line of its own instead of continuing that one.
TEST_F(RotatingFileTest, ARecordCutShortDoesNotJoinTheNext) {
  for (bool next_run : {false, true}) {
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    platform::RotatingFileOptions options = Options(1000);
    // Without this option records are joined as they come, as "12345" and "67890" are in the
    // rotation test above.
    options.Lines = true;
    auto file = std::make_unique<platform::RotatingFile>(options);
    ASSERT_TRUE(file->Write("first\n"));
    {
      // The first record takes 6 of the 9 bytes, which leaves room for "sec". The block ends the
      // limit before the file is read and written again.
      FileSizeLimit full(9);
      EXPECT_FALSE(file->Write("second\n"));
    }
    ASSERT_EQ(Read("log.log"), "first\nsec");
    // A new writer has no memory of the failed write and has to find the missing line end in the
    // file itself.
    if (next_run) file = std::make_unique<platform::RotatingFile>(options);
    ASSERT_TRUE(file->Write("third\n"));
    EXPECT_EQ(Read("log.log"), "first\nsec\nthird\n") << (next_run ? "next run" : "same run");
  }
}

}  // namespace
