// plinkactl's front. `plinkactl find FILE TEXT` runs here, in a program
// linked with the table code alone: a search is over in tens of
// milliseconds, and loading the media and desktop libraries the other verbs
// use would take about as long again. Every other command line, whatever
// its verb or mistake, goes unchanged to plinkactl-full beside this program,
// which takes over the process (same process id, descriptors and
// environment) and answers it as the whole companion.
#include "cli/table_verbs.h"
#include "platform/folders.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// A plain find: the verb with its two words, none of them empty (the whole
// companion explains an empty argument).
bool plainFind(int argc, char** argv) {
  if (argc != 4 || std::strcmp(argv[1], "find") != 0)
    return false;
  for (int k = 2; k < argc; ++k)
    if (argv[k][0] == '\0')
      return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (plainFind(argc, argv))
    return plinka::cli::runFindVerb(argc - 1, argv + 1);
  const std::string full = plinka::platform::programFolder() + "plinkactl-full";
  execv(full.c_str(), argv);
  std::fprintf(stderr, "plinkactl: cannot run %s: %s\n", full.c_str(), std::strerror(errno));
  return 1;
}
