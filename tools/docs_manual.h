// The manual page of cumulane-submit, in roff.
#pragma once

#include <string>
#include <string_view>

namespace docs {

std::string ManPage(std::string_view version);

// The sections on what a run prints and how it ends.
std::string JsonSection();
std::string EventsSection();
std::string IdempotencySection();
std::string ExitStatus();
std::string ScriptEndings();

}  // namespace docs
