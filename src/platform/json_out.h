// JSON text written as it goes: gathered in pieces of about 64 KiB and handed to a sink, so
// a document of any length is never held whole, nor escaped into one string; with masking on,
// the values of secret keys (and of secret keys inside string values) are written masked.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class JsonOut {
 public:
  using Sink = std::function<bool(std::string_view)>;
  // Called with each string about to be written (keys too) and whether it follows a string
  // as the next element of a list; a text it returns is written in its place. The masking
  // rules of the layers above (settings and arguments a record echoes) come this way.
  using Masker =
      std::function<std::optional<std::string>(std::string_view text, bool next_in_list)>;

  // Gathers the whole text, unmasked (Text()).
  JsonOut() = default;
  // Hands the text to `sink` in pieces of about `piece` bytes (a string's escapes may make
  // one up to six times that); stops writing at the first piece refused.
  JsonOut(Sink sink, bool mask, std::size_t piece = 64 * 1024);

  void Raw(char c);
  void Raw(std::string_view text);
  // A member's quoted key and its colon; with masking on, a string value written next under
  // a secret key (IsSecretKey) is written as "******" (an empty one stays empty).
  void Key(std::string_view key);
  // A quoted, escaped string (JsonQuote); with masking on, secret values inside it masked.
  void String(std::string_view text);
  void SetMasker(Masker masker) { masker_ = std::move(masker); }
  // Passes on what is gathered; false once the sink has refused a piece.
  bool Flush();
  bool Failed() const { return failed_; }
  // The text gathered so far (all of it without a sink).
  std::string& Text() { return buf_; }

 private:
  void escaped(std::string_view text);
  void passOnWhenLong();

  std::string buf_;
  Sink sink_;
  std::size_t piece_ = 64 * 1024;
  bool mask_ = false;
  bool secret_next_ = false;
  Masker masker_;
  bool after_string_ = false;  // the last thing written was a string
  bool next_in_list_ = false;  // ... and then one comma
  bool failed_ = false;
};

}  // namespace platform
