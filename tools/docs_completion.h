// The bash and zsh completions of cumulane-submit.
#pragma once

#include <string>

namespace docs {

std::string BashCompletion();
std::string ZshCompletion();

}  // namespace docs
