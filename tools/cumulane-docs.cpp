// Writes, at build time, the manual page of cumulane-submit and its bash and zsh completion
// from the engine table: each engine's help text and the option names its scanner acts on,
// so neither the manual nor the completion can drift from the command line.
// Usage: cumulane-docs VERSION OUTDIR, or cumulane-docs --table for the tests: the engine
// table as lines of words.

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "docs_completion.h"
#include "docs_manual.h"
#include "docs_table.h"

namespace {

bool Write(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  file.close();
  if (!file) {
    std::fprintf(stderr, "cumulane-docs: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--table") {
    std::fputs(docs::Table().c_str(), stdout);
    return 0;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: cumulane-docs VERSION OUTDIR | cumulane-docs --table\n");
    return 1;
  }
  std::string dir = argv[2];
  bool ok = Write(dir + "/cumulane-submit.1", docs::ManPage(argv[1])) &&
            Write(dir + "/cumulane-submit.bash", docs::BashCompletion()) &&
            Write(dir + "/_cumulane-submit", docs::ZshCompletion());
  return ok ? 0 : 1;
}
