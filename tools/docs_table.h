// The engine table as lines of words, for the install tests.
#pragma once

#include <string>

namespace docs {

std::string Table();

}  // namespace docs
