#include "platform/json_out.h"

#include <algorithm>
#include <utility>

#include "platform/json.h"
#include "platform/mask_body.h"
#include "platform/strings.h"

namespace platform {
namespace {

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Where to cut text near `at` (0 < at < size) so that no well-formed UTF-8 sequence is
// split: before the first byte that is no continuation byte, looking back from `at`; past
// three continuation bytes no sequence can reach `at`, and the cut stays there. A sequence
// that starts the text is kept whole, so that every cut moves on.
std::size_t utf8Cut(std::string_view text, std::size_t at) {
  for (std::size_t back = 0; back < 4 && back <= at; ++back) {
    if (isContinuation(text[at - back])) continue;
    if (back < at) return at - back;
    return std::max(at, Utf8SequenceLength(text, 0));
  }
  return at;
}

}  // namespace

JsonOut::JsonOut(Sink sink, bool mask, std::size_t piece)
    : sink_(std::move(sink)), piece_(piece == 0 ? 1 : piece), mask_(mask) {}

void JsonOut::Raw(char c) {
  secret_next_ = false;
  next_in_list_ = after_string_ && c == ',';
  after_string_ = false;
  buf_.push_back(c);
}

void JsonOut::Raw(std::string_view text) {
  secret_next_ = false;
  next_in_list_ = after_string_ && text == ",";
  after_string_ = false;
  buf_.append(text);
  passOnWhenLong();
}

void JsonOut::Key(std::string_view key) {
  String(key);
  buf_.push_back(':');
  after_string_ = false;
  secret_next_ = mask_ && IsSecretKey(key);
}

void JsonOut::String(std::string_view text) {
  const bool secret = std::exchange(secret_next_, false);
  const bool next_in_list = std::exchange(next_in_list_, false);
  std::optional<std::string> shown;
  if (masker_) shown = masker_(text, next_in_list);
  if (shown) text = *shown;
  after_string_ = true;
  buf_.push_back('"');
  if (secret && !text.empty()) {
    buf_.append(kMasked);
  } else if (mask_ && text.find("://") != std::string_view::npos) {
    // A URL's password is masked as in any other text shown; only such a text is copied.
    escaped(MaskBodySecrets(text));
  } else if (mask_) {
    std::size_t done = 0;
    ForEachSecretValue(text, [&](std::size_t begin, std::size_t end) {
      escaped(text.substr(done, begin - done));
      if (end > begin) buf_.append(kMasked);
      done = end;
    });
    escaped(text.substr(done));
  } else {
    escaped(text);
  }
  buf_.push_back('"');
  passOnWhenLong();
}

void JsonOut::escaped(std::string_view text) {
  while (text.size() > piece_) {
    std::size_t cut = utf8Cut(text, piece_);
    AppendJsonEscaped(buf_, text.substr(0, cut));
    text.remove_prefix(cut);
    passOnWhenLong();
  }
  AppendJsonEscaped(buf_, text);
}

void JsonOut::passOnWhenLong() {
  if (sink_ && buf_.size() >= piece_) Flush();
}

bool JsonOut::Flush() {
  if (!sink_) return !failed_;
  if (!failed_ && !buf_.empty()) failed_ = !sink_(buf_);
  buf_.clear();
  return !failed_;
}

}  // namespace platform
