// Releasing a mapping's pages after a walk: every way a file is held (mapped
// to read, mapped to write with changes not yet synced, read whole into
// memory) keeps reading the same bytes afterwards, and changes still reach
// the file.
#include "platform/mapping.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <unistd.h>

namespace plinka::test {
namespace {

TEST(FileMapping, ReleasedPagesReadBackTheSameBytes) {
  struct Case {
    const char* label;
    bool writable;
    bool loaded;
  };
  const Case cases[] = {
      {"mapped to read", false, false},
      {"mapped to write", true, false},
      {"read into memory", false, true},
  };
  const size_t pageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const std::string path = dir.file("walk.bin");
    std::mt19937 rng(7);
    std::string bytes(pageSize * 40 + 123, '\0');
    for (char& b : bytes)
      b = static_cast<char>(rng());
    writeFile(path, bytes);

    platform::FileMapping map;
    ASSERT_TRUE(c.loaded ? map.load(path) : map.open(path, c.writable));
    if (c.writable) {
      // Changes on several pages, not synced before the release.
      for (size_t at = 17; at < bytes.size(); at += pageSize + 5)
        map.data()[at] = static_cast<uint8_t>(bytes[at] ^ 0x5a);
      for (size_t at = 17; at < bytes.size(); at += pageSize + 5)
        bytes[at] = static_cast<char>(bytes[at] ^ 0x5a);
    }
    // A walk over every page, then the release: of all of it, then of a
    // stretch that begins and ends inside a page.
    for (int round = 0; round < 2; ++round) {
      uint64_t sum = 0;
      for (size_t at = 0; at < map.size(); at += pageSize)
        sum += map.data()[at];
      EXPECT_NE(sum, 1u);  // keeps the walk
      if (round == 0)
        map.releasePages();
      else
        map.releasePages(pageSize * 3 + 100, pageSize * 30);
      ASSERT_EQ(map.size(), bytes.size());
      EXPECT_EQ(std::memcmp(map.data(), bytes.data(), bytes.size()), 0);
    }
    map.close();
    if (c.writable) {
      EXPECT_EQ(readFile(path), bytes);
    }
  }
}

}  // namespace
}  // namespace plinka::test
