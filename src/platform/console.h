// The one way text reaches standard output: plain text, and green or red lines that are
// coloured only on a terminal without NO_COLOR and with a TERM other than "dumb".
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform::console {

// Writes the text as it is, in one write.
void Plain(std::string_view text);
// One line in colour; a line feed is added when the text lacks one.
void Green(std::string_view line);
void Red(std::string_view line);

bool ColorEnabled();

// Replaces standard output for tests; pass an empty function to restore it.
using Sink = std::function<void(std::string_view)>;
void SetSinkForTest(Sink sink);

// Writes all of the bytes to a descriptor, retrying partial writes; false on failure.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace platform::console
