// plinkactl find: kept apart from the other table verbs, with nothing but
// the table code behind it, so that plinkactl's front runs it without
// loading the libraries of the other verbs.
#include "cli/table_verbs.h"

#include "cli/table_open.h"
#include "cli/verbs.h"
#include "db/search.h"
#include "db/table_file.h"

#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace plinka::cli {

int runFindVerb(int argc, char** argv) {
  if (argc != 3)
    return usage("find FILE TEXT");
  // The whole table is read once: through plain reads in blocks, which
  // costs less than mapping every page of a large table for one walk.
  auto h = openTable(argv[1], db::openForReading);
  if (!h)
    return 1;
  if (std::strlen(argv[2]) >= sizeof h->searchText) {
    std::fprintf(stderr, "plinkactl: search text longer than %zu characters\n", sizeof h->searchText - 1);
    db::closeTable(*h);
    return 2;
  }
  std::strcpy(h->searchText, argv[2]);
  std::vector<uint32_t> matches;
  const bool read = db::findAllMatchesRead(*h, std::thread::hardware_concurrency(), matches);
  db::closeTable(*h);
  if (!read) {
    std::fprintf(stderr, "plinkactl: cannot read song table %s\n", argv[1]);
    return 1;
  }
  for (uint32_t s : matches)
    std::printf("%u\n", s);
  return 0;
}

}  // namespace plinka::cli
