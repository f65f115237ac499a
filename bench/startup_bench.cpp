// What a big collection adds to start-up, in time and in memory.
//
// Time: the settings loaded and the current State's list (100 songs) loaded
// against a song table of 100,000 songs, against the same start with a
// demo-sized table of 20 songs. The difference is printed in read passes of
// the big table (a read pass opens the table, reads one field of every song
// in use and closes it): the target is at most two.
//
// Memory: the desktop player started on a data folder of 100,000 songs and on
// one of the demo's 36, alike in everything else (offscreen, silent, a list
// of a few songs that the player fills to its full length). Once its list is
// full and it has gone quiet (start-up's background work done), its private
// memory and its resident size are read from /proc. Private memory is what
// the process has written for itself (heap, stacks, its libraries' data:
// Private_Dirty); pages of a library's code count as private too while no
// other program happens to map that library, which says nothing about the
// song table, so they are left out. Targets: private at most the demo's +
// 4 MB, resident at most 1.5 times the demo's. STARTUP_BENCH_PLAYER=PATH
// measures another build of the player.
#include "app/settings_file.h"
#include "db/song_table_open.h"
#include "library/playlist_file.h"
#include "platform/files.h"
#include "play/list_file.h"

#include "table_support.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace plinka;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRuns = 5;

std::string songPath(uint32_t i) {
  return "/home/user/Music/Artist " + std::to_string(i / 100) + "/Song " + std::to_string(i) + ".mp3";
}

// A player whose song table holds `songs` songs and whose current State's
// list names 100 of them (spread over the table) or all of them when fewer.
std::unique_ptr<App> makePlayer(const char* name, uint32_t songs) {
  std::unique_ptr<App> app = bench::makeScratchApp(name);
  if (!app || !db::createSongTable(app->settings.databasePath) || !saveSettings(*app))
    return nullptr;
  db::TableHandle h;
  text::copy(h.path, app->settings.databasePath);
  h.writable = 1;
  if (!db::openMapped(h))
    return nullptr;
  for (uint32_t i = 0; i < songs; ++i) {
    const int32_t s = db::allocate(h);
    if (s < 0)
      return nullptr;
    bench::setText(h, static_cast<uint32_t>(s), db::FileName, songPath(i));
    bench::setText(h, static_cast<uint32_t>(s), db::Name, "Song " + std::to_string(i));
    bench::setText(h, static_cast<uint32_t>(s), db::Artist, "Artist " + std::to_string(i / 100));
  }
  db::closeTable(h);
  const uint32_t listed = std::min<uint32_t>(songs, 100);
  std::string text;
  for (uint32_t k = 0; k < listed; ++k)
    library::appendPlaylistLine(text, songPath(k * (songs / listed)));
  if (!platform::replaceFile(play::stateListFileName(*app), text.data(), text.size()))
    return nullptr;
  return app;
}

// The start: settings loaded, the table opened for reading, the list loaded.
double startSeconds(const App& like) {
  App app;
  app.folders = like.folders;
  const auto start = Clock::now();
  loadSettings(app);
  {
    const db::SongTableOpen open(app, db::SongTableOpen::Mode::Reading);
    const std::string listFile = play::stateListFileName(app);
    play::loadPlaylist(app, listFile.c_str());
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (app.list.size() != 100 && app.list.size() != 20)
    std::printf("LIST INCOMPLETE: %zu rows\n", app.list.size());
  return seconds;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

#ifdef PLINKA_PATH

constexpr uint32_t kDemoSongs = 36;
constexpr uint32_t kBigSongs = 100000;
// Songs in the list file the player starts with: fewer than the list's
// length, so its background worker builds the rest at start-up.
constexpr uint32_t kStartingRows = 5;
// How long the player may take to fill its list and go quiet.
constexpr std::chrono::seconds kSettleLimit{180};
// Quiet: less processor time than this over each of the last few seconds.
constexpr long kQuietTicksPerSecond = 2;
constexpr int kQuietSeconds = 3;
constexpr int kSamples = 5;

struct Memory {
  double privateMb = 0;   // Private_Dirty
  double residentMb = 0;  // Rss
};

// A data folder for the desktop player: the settings of a first run, a song
// table of `songs` songs and a list file naming the first few. Empty when it
// cannot be made; `listLength` is the length the player fills its list to.
std::string makeDesktopFolder(const char* name, uint32_t songs, uint32_t& listLength) {
  const std::unique_ptr<App> app = bench::makeScratchApp(name);
  if (app)
    listLength = app->settings.prepareCount;
  if (!app || !db::createSongTable(app->settings.databasePath) || !saveSettings(*app))
    return {};
  db::TableHandle h;
  text::copy(h.path, app->settings.databasePath);
  h.writable = 1;
  if (!db::openMapped(h))
    return {};
  std::mt19937 rng(songs);
  for (uint32_t i = 0; i < songs; ++i) {
    const int32_t s = i == 0 ? 0 : db::allocate(h);
    if (s < 0)
      return {};
    const uint32_t slot = static_cast<uint32_t>(s);
    bench::setText(h, slot, db::FileName, songPath(i));
    bench::setText(h, slot, db::Name, "Song " + std::to_string(i));
    bench::setText(h, slot, db::Artist, "Artist " + std::to_string(i / 100));
    bench::setText(h, slot, db::Album, "Album " + std::to_string(i / 10));
    // Rated 1-10 and ripe for the list, as in a collection played for a
    // long time.
    const uint32_t rating = 1 + rng() % 10;
    bench::setNumber(h, slot, db::scoreField(0), 1u << (rating - 1));
    bench::setNumber(h, slot, db::targetField(0), app->settings.targetValue + 1 + rng() % 1000);
  }
  if (!db::closeTable(h))
    return {};
  std::string text;
  for (uint32_t k = 0; k < kStartingRows; ++k)
    library::appendPlaylistLine(text, songPath(k * (songs / kStartingRows)));
  if (!platform::replaceFile(play::stateListFileName(*app), text.data(), text.size()))
    return {};
  return app->folders.data;
}

// Lines in the file at path; 0 when there is none.
size_t lineCount(const std::string& path) {
  std::ifstream in(path);
  size_t n = 0;
  for (std::string line; std::getline(in, line);)
    n += line.empty() ? 0 : 1;
  return n;
}

// User and system time the process has used, in clock ticks; -1 once it is gone.
long cpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = all.rfind(')');
  if (close == std::string::npos)
    return -1;
  std::istringstream fields(all.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int k = 3; k <= 15 && fields >> field; ++k) {
    if (k == 14)
      utime = std::atol(field.c_str());
    if (k == 15)
      stime = std::atol(field.c_str());
  }
  return utime + stime;
}

Memory memoryOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  Memory m;
  std::string key;
  double kb = 0;
  std::string unit;
  while (in >> key) {
    if (key.back() != ':') {
      std::getline(in, unit);
      continue;
    }
    in >> kb >> unit;
    if (key == "Rss:")
      m.residentMb = kb / 1024;
    else if (key == "Private_Dirty:")
      m.privateMb = kb / 1024;
  }
  return m;
}

// Runs the desktop player on the data folder until its list is full and it
// has gone quiet, reads its memory, and ends it. False when it never got
// there.
bool measurePlayer(const std::string& folder, uint32_t listLength, Memory& out) {
  const std::string listFile = folder + "PL1.m3u";
  // The player's instance lock lives in the runtime folder: a folder of its
  // own, so that a player the user runs does not keep this one from starting.
  const std::string runtime = folder + "runtime";
  if (!platform::makeFolder(runtime))
    return false;
  std::vector<std::string> env = {"PLINKA_DATA=" + folder, "PLINKA_SILENT=1", "QT_QPA_PLATFORM=offscreen",
                                  "XDG_RUNTIME_DIR=" + runtime};
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string key = entry.substr(0, entry.find('='));
    if (key != "PLINKA_DATA" && key != "PLINKA_SILENT" && key != "QT_QPA_PLATFORM" && key != "XDG_RUNTIME_DIR" &&
        key != "DISPLAY" && key != "WAYLAND_DISPLAY")
      env.push_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& e : env)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  const char* other = std::getenv("STARTUP_BENCH_PLAYER");
  std::string program = other && *other ? other : PLINKA_PATH;
  char* argv[] = {program.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0)
    return false;

  // STARTUP_BENCH_TRACE=1 prints the player's progress each second.
  const bool trace = std::getenv("STARTUP_BENCH_TRACE") != nullptr;
  const auto start = Clock::now();
  bool settled = false;
  std::vector<long> ticks;
  int status = 0;
  bool ended = false;  // the player ended by itself (refused to start, say)
  while (Clock::now() - start < kSettleLimit) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ended = waitpid(pid, &status, WNOHANG) == pid;
    const long now = ended ? -1 : cpuTicks(pid);
    if (now < 0)
      break;
    ticks.push_back(now);
    const size_t rows = lineCount(listFile);
    if (trace) {
      const Memory m = memoryOf(pid);
      std::fprintf(stderr, "  %3zu s: list %3zu rows, %5ld ticks, private %7.2f MB, resident %7.2f MB\n", ticks.size(),
                   rows, now, m.privateMb, m.residentMb);
    }
    if (rows < listLength)
      continue;
    const size_t n = ticks.size();
    if (n > kQuietSeconds && ticks[n - 1] - ticks[n - 1 - kQuietSeconds] <= kQuietTicksPerSecond * kQuietSeconds) {
      settled = true;
      break;
    }
  }
  std::vector<double> privates, residents;
  for (int k = 0; settled && k < kSamples; ++k) {
    const Memory m = memoryOf(pid);
    privates.push_back(m.privateMb);
    residents.push_back(m.residentMb);
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  if (ended)
    return false;
  kill(pid, SIGTERM);
  const auto ending = Clock::now();
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() - ending > std::chrono::seconds(20)) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (!settled)
    return false;
  out.privateMb = median(privates);
  out.residentMb = median(residents);
  return true;
}

// The desktop player's memory on the demo-sized and the big library.
int compareMemory() {
  uint32_t listLength = 0;
  const std::string demo = makeDesktopFolder("plinka-memory-demo", kDemoSongs, listLength);
  const std::string big = makeDesktopFolder("plinka-memory-big", kBigSongs, listLength);
  Memory small, large;
  const bool measured =
      !demo.empty() && !big.empty() && measurePlayer(demo, listLength, small) && measurePlayer(big, listLength, large);
  std::error_code ignored;
  for (const std::string& folder : {demo, big})
    if (!folder.empty())
      std::filesystem::remove_all(folder, ignored);
  if (!measured) {
    std::fprintf(stderr, "startup_bench: the desktop player did not fill its list and settle\n");
    return 1;
  }
  std::printf("desktop player, list full and quiet:\n");
  std::printf("  %-16s private %7.2f MB   resident %7.2f MB\n", "36 songs:", small.privateMb, small.residentMb);
  std::printf("  %-16s private %7.2f MB   resident %7.2f MB\n", "100,000 songs:", large.privateMb, large.residentMb);
  std::printf("private added by the big library: %+.2f MB (target at most +4)\n", large.privateMb - small.privateMb);
  std::printf("resident against the demo's: %.2fx (target at most 1.5x)\n", large.residentMb / small.residentMb);
  return 0;
}

#endif

}  // namespace

int main() {
  const std::unique_ptr<App> demo = makePlayer("plinka-startup-demo", 20);
  const std::unique_ptr<App> big = makePlayer("plinka-startup-big", 100000);
  if (!demo || !big) {
    std::fprintf(stderr, "startup_bench: cannot make the players\n");
    return 1;
  }
  std::vector<double> small, large, pass;
  uint64_t check = 0;
  for (int r = 0; r < kRuns; ++r) {
    small.push_back(startSeconds(*demo));
    large.push_back(startSeconds(*big));
    pass.push_back(bench::readPass(*big, db::SongTableOpen::Mode::Reading, db::FileName, check));
  }
  const double added = median(large) - median(small);
  std::printf("start with 20 songs:        %8.2f ms\n", median(small) * 1e3);
  std::printf("start with 100,000 songs:   %8.2f ms\n", median(large) * 1e3);
  std::printf("one read pass of 100,000:   %8.2f ms\n", median(pass) * 1e3);
  std::printf("added by the big table: %.2f read passes (target at most 2)%s\n", added / median(pass),
              check == 42 ? " " : "");
#ifdef PLINKA_PATH
  return compareMemory();
#else
  return 0;
#endif
}
