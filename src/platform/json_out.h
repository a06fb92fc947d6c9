// JSON text written as it goes: gathered in pieces of about 64 KiB and handed to a sink, so
// a document of any length is never held whole, nor escaped into one string; with masking on,
// the values of secret keys (and of secret keys inside string values) are written masked.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

class JsonOut {
 public:
  using Sink = std::function<bool(std::string_view)>;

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
  bool failed_ = false;
};

}  // namespace platform
