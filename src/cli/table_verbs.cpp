#include "cli/table_verbs.h"

#include "cli/data_verbs.h"
#include "cli/table_open.h"
#include "cli/verbs.h"
#include "db/records.h"
#include "db/table_file.h"
#include "platform/files.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace plinka::cli {

namespace {

// The table a verb works on: FILE when given, else the data folder's song
// table. False when the data folder cannot be used (message given).
bool tablePathOf(int argc, char** argv, std::string& path) {
  if (argc == 2) {
    path = argv[1];
    return true;
  }
  return dataFolderSongTable(path) == 0;
}

// Opens the table of an info or dump verb (FILE, else the data folder's).
std::unique_ptr<db::TableHandle> openVerbTable(int argc, char** argv) {
  std::string path;
  if (!tablePathOf(argc, argv, path))
    return nullptr;
  return openTable(path.c_str());
}

}  // namespace

int runCreateVerb(int argc, char** argv) {
  if (argc != 2)
    return usage("create FILE");
  // Only a new file is made: whatever the name already stands for (a table
  // full of songs, a text file, a link) is kept.
  struct stat st {};
  if (lstat(argv[1], &st) == 0) {
    std::fprintf(stderr, "plinkactl: %s already exists; create only makes a new song table\n", argv[1]);
    return 2;
  }
  if (!db::createSongTable(argv[1])) {
    std::fprintf(stderr, "plinkactl: cannot create song table %s\n", argv[1]);
    return 1;
  }
  return 0;
}

int runInfoVerb(int argc, char** argv) {
  if (argc > 2)
    return usage("info [FILE]");
  auto h = openVerbTable(argc, argv);
  if (!h)
    return 1;
  std::printf("fields=%u slots=%u inuse=%u occupied=%u bytes=%llu\n", h->fieldCount, h->slotCount, db::countInUse(*h),
              db::countOccupied(*h), static_cast<unsigned long long>(h->map.size()));
  db::closeTable(*h);
  return 0;
}

int runDumpVerb(int argc, char** argv) {
  if (argc > 2)
    return usage("dump [FILE]");
  auto h = openVerbTable(argc, argv);
  if (!h)
    return 1;
  for (uint32_t s = 0; s < h->slotCount; ++s) {
    if (db::getStatus(*h, s) != static_cast<int32_t>(db::kStatusInUse))
      continue;
    std::printf("%u", s);
    for (uint32_t f = 1; f <= h->fieldCount; ++f) {
      const int32_t type = db::readField(*h, s, f);
      if (db::isNumberType(static_cast<uint32_t>(type)))
        std::printf("\t%u", h->value);
      else
        std::printf("\t%s", h->text);
    }
    std::putchar('\n');
  }
  db::closeTable(*h);
  return 0;
}

}  // namespace plinka::cli
