#include "utils/util.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "datas/options.h"
#include "logging/log.h"
#include "platform/console.h"
#include "platform/strings.h"

namespace utils {
namespace {

// Settings files are a few hundred bytes; anything this large is not one, and reading
// on would only waste memory.
constexpr off_t kMaxSettingsFileSize = 1 << 20;

// Lowers the first letter so the reason reads well after "open path: ", as in "no such file or
// directory". A reason that starts with two capitals is taken for an acronym and kept.
std::string systemReason(int err) {
  std::string reason = std::strerror(err);
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z' &&
      !(reason.size() > 1 && reason[1] >= 'A' && reason[1] <= 'Z')) {
    reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
  }
  return reason;
}

// Owns an open descriptor so every return closes it.
class File {
 public:
  File() = default;
  // A copy would hold the same descriptor and close it a second time, perhaps after the number had
  // been reused.
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() {
    if (fd_ >= 0) ::close(fd_);
  }

  // Meant to be called once per object, since a second call would overwrite the first descriptor
  // without closing it. The path is kept for the messages of the later calls.
  platform::Status Open(const std::string& path) {
    path_ = path;
    // O_NONBLOCK stops the open from hanging on a FIFO that has no writer, so ReadAll gets the
    // chance to refuse it. O_CLOEXEC keeps the descriptor out of programs started later.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) return platform::Fail(fmt::format("open {}: {}", path, systemReason(errno)));
    return {};
  }

  // The file's mode bits, when the system tells them.
  std::optional<unsigned> Mode() const {
    // Asking the descriptor rather than the path describes the very file being read, even if the
    // path is replaced meanwhile. The mask drops the file type: 0100644 becomes 0644.
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return std::nullopt;
    return static_cast<unsigned>(st.st_mode & 07777);
  }

  platform::Status Seek() {
    if (::lseek(fd_, 0, SEEK_SET) < 0) {
      return platform::Fail(fmt::format("seek {}: {}", path_, systemReason(errno)));
    }
    return {};
  }

  // Reads the whole file; only regular files of a bounded size are settings files.
  platform::Result<std::string> ReadAll() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
      return platform::Fail(fmt::format("read {}: {}", path_, systemReason(errno)));
    }
    // A folder can be opened read-only without error, so it is caught here and reported with the
    // system's usual wording.
    if (S_ISDIR(st.st_mode)) {
      return platform::Fail(fmt::format("read {}: {}", path_, systemReason(EISDIR)));
    }
    if (!S_ISREG(st.st_mode)) {
      return platform::Fail(fmt::format("read {}: not a regular file", path_));
    }
    if (st.st_size > kMaxSettingsFileSize) {
      return platform::Fail(fmt::format("read {}: file too large ({} bytes, at most {})", path_,
                                        st.st_size, kMaxSettingsFileSize));
    }
    std::string data;
    std::array<char, 8192> buf{};
    for (;;) {
      ssize_t n = ::read(fd_, buf.data(), buf.size());
      if (n < 0) {
        // A signal interrupted the read before any data arrived, so trying again loses nothing.
        if (errno == EINTR) continue;
        return platform::Fail(fmt::format("read {}: {}", path_, systemReason(errno)));
      }
      if (n == 0) break;
      data.append(buf.data(), static_cast<std::size_t>(n));
      // The size is checked again because a file can grow after fstat, or report a size of 0 while
      // holding data, as files under /proc do. At most one buffer is read past the limit.
      if (static_cast<off_t>(data.size()) > kMaxSettingsFileSize) {
        return platform::Fail(
            fmt::format("read {}: file too large (at most {} bytes)", path_, kMaxSettingsFileSize));
      }
    }
    return data;
  }

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace

platform::Result<std::string> ReadSettingsFile(const std::string& path) {
  File file;
  if (auto opened = file.Open(path); !opened) return std::unexpected(opened.error());
  return file.ReadAll();
}

// For "  1.2.3\n", begin stops at 2 and end at 7, giving "1.2.3"; text after the first token is
// ignored. Empty or all-blank text is an error, not an empty token.
platform::Result<std::string> FirstToken(std::string_view text) {
  auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  };
  std::size_t begin = 0;
  while (begin < text.size() && blank(text[begin])) ++begin;
  if (begin == text.size()) return platform::Fail("EOF");
  std::size_t end = begin;
  while (end < text.size() && !blank(text[end])) ++end;
  return std::string(text.substr(begin, end - begin));
}

namespace {

// The connection file's values, the variables applied over them and the endpoint's default.
platform::Result<std::shared_ptr<CumulaneConnection>> readConnection(const SettingsChoice& choice,
                                                                     SettingsOrigin& origin) {
  const std::string& path = origin.folder.connection_path;
  File connection_file;
  if (auto opened = connection_file.Open(path); !opened) {
    logging::Errorf("Failed to open default config file: {}", opened.error().Message());
    return std::unexpected(opened.error());
  }
  origin.file_mode = connection_file.Mode();
  origin.folder_mode = FolderMode(path);
  if (origin.file_mode) {
    // Said on standard error only: a run that sets nothing new keeps its log as it was.
    if (auto warning = ModeWarning(path, *origin.file_mode, origin.folder_mode)) {
      (void)platform::console::WriteAll(STDERR_FILENO, *warning);
    }
  }
  auto text = connection_file.ReadAll();
  if (!text) {
    return platform::Fail("error decoding default config file: " + text.error().Message());
  }
  auto decoded = DecodeConnection(*text);
  if (!decoded) {
    return platform::Fail("error decoding default config file: " + decoded.error().Message());
  }
  auto connection = std::make_shared<CumulaneConnection>(std::move(*decoded));
  ApplySettingVariables(choice, *connection, origin);
  return connection;
}

platform::Result<std::string> readAppVersion(const std::string& path) {
  File version_file;
  if (auto opened = version_file.Open(path); !opened) {
    logging::Errorf("Failed to open appversion file: {}", opened.error().Message());
    return std::unexpected(opened.error());
  }
  if (auto sought = version_file.Seek(); !sought) {
    logging::Errorf("Failed to seek appversion file: {}", sought.error().Message());
    return std::unexpected(sought.error());
  }
  auto version_text = version_file.ReadAll();
  // A read error is passed on as it is, so it shares the log line below with the error for a blank
  // file.
  auto version = version_text
                     ? FirstToken(*version_text)
                     : platform::Result<std::string>(std::unexpected(version_text.error()));
  if (!version) {
    logging::Errorf("Failed to read appversion file: {}", version.error().Message());
  }
  return version;
}

void defaultEndpoint(CumulaneConnection& connection, SettingsOrigin& origin) {
  if (!connection.Endpoint.empty()) return;
  connection.Endpoint = "http://qmx." + connection.Region + std::string(kServiceDomainSuffix);
  // kEndpointRow has to match the position of Endpoint in kSettingRows; reordering that table
  // means changing both.
  origin.sources[kEndpointRow] = "default, from Region";
}

}  // namespace

platform::Status BaseClient::LoadConnection(const SettingsChoice& choice) {
  if (auto usable = CheckSettingsSources(choice); !usable) return usable;
  auto folder = ChooseSettingsFolder(choice);
  if (!folder) return std::unexpected(folder.error());
  // Starts from an empty record, so a repeated load keeps no file mode or sources from the
  // previous one.
  Origin = SettingsOrigin{};
  Origin.folder = *folder;
  std::shared_ptr<CumulaneConnection> connection;
  if (folder->none) {
    // No file at all: the key pair and the rest come from the variables alone.
    connection = std::make_shared<CumulaneConnection>();
    ApplySettingVariables(choice, *connection, Origin);
    defaultEndpoint(*connection, Origin);
    AppVersion = choice.client_version;
    Origin.app_version_source = "the client's own version";
  } else {
    auto read = readConnection(choice, Origin);
    if (!read) {
      // Only a file whose mode was not obtained gets the hint; when the file was opened and its
      // mode read but its content is bad, the error itself says what is wrong.
      if (!Origin.file_mode) LoadHint = MissingSettingsHint(*folder);
      return std::unexpected(read.error());
    }
    connection = *read;
    defaultEndpoint(*connection, Origin);
    auto version = readAppVersion(folder->version_path);
    if (!version) return std::unexpected(version.error());
    AppVersion = *version;
    Origin.app_version_source = fmt::format("{} ({})", folder->source, folder->version_path);
  }
  // Connection and AppVersion are stored before the client is created, so they hold the new values
  // even when NewClient fails, while Client is left as it was.
  Connection = connection;

  auto client = NewClient(*connection);
  if (!client) {
    logging::Infof("Failed to create client: {}", client.error().Message());
    return std::unexpected(client.error());
  }
  Client = *client;
  return {};
}

}  // namespace utils
