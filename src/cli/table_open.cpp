#include "cli/table_open.h"

#include "db/table_file.h"
#include "platform/file_lock.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace plinka::cli {

std::unique_ptr<db::TableHandle> openTable(const char* path, bool (*open)(db::TableHandle&)) {
  auto h = std::make_unique<db::TableHandle>();
  if (std::strlen(path) >= sizeof h->path) {
    std::fprintf(stderr, "plinkactl: cannot open song table %s: path too long\n", path);
    return nullptr;
  }
  std::strcpy(h->path, path);
  h->writable = 0;
  if (open(*h)) {
    if (h->unlockedFolder)
      std::fprintf(stderr, "plinkactl: %s: %s\n", path, platform::kNoLockingText);
    return h;
  }
  const char* reason = "not a table file";
  if (h->refusal == db::OpenRefusal::NotAFile)
    reason = "not a regular file";
  else if (h->refusal == db::OpenRefusal::TooManySlots)
    reason = "it declares more records than this computer's memory can hold";
  else if (h->refusal == db::OpenRefusal::Busy)
    reason = "another program keeps it busy";
  else if (access(path, R_OK) != 0)
    reason = std::strerror(errno);
  std::fprintf(stderr, "plinkactl: cannot open song table %s: %s\n", path, reason);
  return nullptr;
}

std::unique_ptr<db::TableHandle> openTable(const char* path) { return openTable(path, db::openMapped); }

}  // namespace plinka::cli
