// A text made at compile time from constant texts, for a table of constant rows (a help text)
// that must say what another row says rather than spell it a second time.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace platform {

template <const std::string_view&... kParts>
struct JoinedText {
 private:
  static constexpr std::size_t kSize = (kParts.size() + ... + 0);
  static constexpr std::array<char, kSize> kChars = [] {
    std::array<char, kSize> out{};
    std::size_t at = 0;
    for (std::string_view part : {kParts...}) {
      for (char c : part) out[at++] = c;
    }
    return out;
  }();

 public:
  static constexpr std::string_view kText{kChars.data(), kSize};
};

// The parts joined, as a text of static storage.
template <const std::string_view&... kParts>
inline constexpr std::string_view kJoined = JoinedText<kParts...>::kText;

}  // namespace platform
