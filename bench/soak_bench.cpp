// A day of play in a few minutes: the terminal player (its front end and the
// engine as `plinkactl play` starts them) plays a list of short generated WAV
// files through the real GStreamer playback (silent output), with the clock
// sped up so that a whole day of heartbeat ticks passes. On the way the bench
// does what a listener does, through the front ends' own paths: skips and
// keypad ratings as the terminal's keys, State changes as the window's State
// menu, and imports of new folders as the Database window starts them.
//
// At idle points (the player paused between songs, no command, job, loader
// or list build under way) it samples the process from /proc/self:
//  - rss, pss: Rss and Pss of smaps_rollup;
//  - private: Private_Clean + Private_Dirty, and dirty: Private_Dirty alone.
//    Private_Clean counts pages of files (the program's libraries) that no
//    other process maps at that moment, so it moves as other programs using
//    GStreamer start and end; the memory this process makes for itself
//    (heap, stacks) is its dirty part;
//  - fds: entries of fd/ (less the one reading it);
//  - threads: entries of task/, as own/media: the engine's own threads
//    and GStreamer's streaming threads, of which GLib keeps a few idle for
//    the next file;
//  - maps: lines of maps (the C library's cache of ended threads' stacks
//    is turned off for the run, see main).
// The end of the day (the least of the last four samples: what passes at
// one idle point does not count, a leak stays) is held against the warm-up
// (the first three): dirty private memory may grow by at most 1 MB over the
// warm-up's last sample; fds, own threads, media threads and maps not at all
// over the most the warm-up saw (the few idle streaming threads GLib keeps,
// and their stacks, come and go within that). The last line gives the
// growth.
//
//   soak_bench [--hours H] [--starts N] [--speed K]
// Defaults: 24 hours of clock time and at least 10,000 song starts, at 240
// times real speed.
#include "bench_support.h"

#include "app/app.h"
#include "app/engine_jobs.h"
#include "app/scheduler.h"
#include "cli/data_folder.h"
#include "cli/play_verb.h"
#include "cli/terminal_ui.h"
#include "core/exclusive_access.h"
#include "core/front_end.h"
#include "core/run_state.h"
#include "desk/state_switch.h"
#include "library/buffer_cache.h"
#include "library/import.h"
#include "platform/playback.h"
#include "play/list_commands.h"
#include "play/list_file.h"
#include "play/player.h"
#include "support/tone_wav.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace plinka;
using RealClock = std::chrono::steady_clock;

namespace {

// The library: songs in artist and album folders (their names become the
// songs' details), each a short tone of its own.
constexpr int kArtists = 4;
constexpr int kAlbumsPerArtist = 3;
constexpr int kSongsPerAlbum = 5;
constexpr uint32_t kSongMs = 25;
// The folders imported on the way, each a new album.
constexpr int kImports = 4;
constexpr int kSongsPerImport = 5;
// Samples over the day, and how many of the first ones are warm-up.
constexpr int kSamples = 16;
constexpr int kWarmUpSamples = 3;
// The samples that tell what the end of the day holds.
constexpr size_t kEndSamples = 4;
// Limits after warm-up.
constexpr long kPrivateGrowthLimitKb = 1024;
// What a listener does, counted in song starts: a skip every few songs, a
// rating every few, a State change now and then.
constexpr uint64_t kSkipEvery = 3;
constexpr uint64_t kRateEvery = 7;
constexpr uint64_t kStateChangeEvery = 400;
// How long an idle point waits once nothing runs, before it samples (real).
constexpr auto kSettleTime = std::chrono::milliseconds(700);
// How long the run waits for the next song start or an idle point before it
// counts the player as hung (real).
constexpr auto kIdlePatience = std::chrono::seconds(30);

// The process as /proc tells it.
struct Figures {
  long rssKb = 0;
  long pssKb = 0;
  long privateKb = 0;
  long dirtyKb = 0;
  long fds = 0;
  long ownThreads = 0;
  long mediaThreads = 0;
  long maps = 0;
};

// Reads a small /proc file whole (they do not tell their size).
std::string readProcFile(const char* path) {
  std::string text;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return text;
  char buffer[8192];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0)
      break;
    text.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return text;
}

long fieldKb(const std::string& text, const char* name) {
  const size_t at = text.find(std::string("\n") + name);
  if (at == std::string::npos)
    return 0;
  return std::strtol(text.c_str() + at + 1 + std::strlen(name), nullptr, 10);
}

// Entries of a /proc folder, less "." and ".." (and, for the descriptor
// folder, the one this reading holds open).
long countEntries(const char* path) {
  DIR* dir = opendir(path);
  if (dir == nullptr)
    return -1;
  long n = 0;
  while (const dirent* e = readdir(dir))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
      ++n;
  closedir(dir);
  return n;
}

// The engine's own threads (named "plk-..." by the engine, or still
// carrying the program's name, as the main thread does) and the others
// (GStreamer names its streaming threads after their task, GLib its idle
// ones after its pool).
void countThreads(Figures& f) {
  const std::string program = readProcFile("/proc/self/comm");
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr)
    return;
  while (const dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.')
      continue;
    const std::string name = readProcFile(("/proc/self/task/" + std::string(e->d_name) + "/comm").c_str());
    ++(name == program || name.rfind("plk-", 0) == 0 ? f.ownThreads : f.mediaThreads);
  }
  closedir(dir);
}

Figures measure() {
  Figures f;
  // The first line of smaps_rollup is the range it sums; every field after
  // it starts a line.
  const std::string rollup = readProcFile("/proc/self/smaps_rollup");
  f.rssKb = fieldKb(rollup, "Rss:");
  f.pssKb = fieldKb(rollup, "Pss:");
  f.dirtyKb = fieldKb(rollup, "Private_Dirty:");
  f.privateKb = fieldKb(rollup, "Private_Clean:") + f.dirtyKb;
  f.fds = countEntries("/proc/self/fd") - 1;
  countThreads(f);
  const std::string maps = readProcFile("/proc/self/maps");
  for (char c : maps)
    f.maps += c == '\n' ? 1 : 0;
  return f;
}

// The terminal player's front end, counting the songs it is told of.
class CountingUi : public cli::TerminalUi {
public:
  using TerminalUi::TerminalUi;
  void playerChanged(PlayerChanges changes) override {
    if (changes.has(PlayerChange::NowPlaying))
      starts.fetch_add(1);
    TerminalUi::playerChanged(changes);
  }
  // Songs started. Written by the player thread; read by the bench.
  std::atomic<uint64_t> starts{0};
};

std::string makeAlbum(const std::string& root, int artist, int album, int songs, int& tone) {
  const std::string folder = root + "Artist " + std::to_string(artist) + "/Album " + std::to_string(artist) + "-" +
                             std::to_string(album) + "/";
  std::filesystem::create_directories(folder);
  for (int k = 0; k < songs; ++k)
    test::writeToneWav(folder + "Song " + std::to_string(k + 1) + ".wav", kSongMs, 200.0 + 7.0 * tone++);
  return folder;
}

// Whether nothing runs but the heartbeat's ticks: the player paused or
// stopped with its request taken, no command waiting or running, no
// exclusive use, the list full, and no job, loader or switch under way.
bool idle(const App& app) {
  const RunState& run = app.run;
  return run.playerRunning.load() == 0 && run.playerRequest.load() == play::PlayerRequest::None &&
         run.commandSlot.load() == 0 && run.busyCode.load() == 0 && run.processorLock.load() == 0 &&
         run.buildState.load() == kBuildIdle && app.builder.busy.load() == 0 && app.cover.loading.load() == 0 &&
         app.quickLinks.busy.load() == 0 && app.details.loaderBusy.load() == 0 && app.bufferCache.running.load() == 0 &&
         app.idWorker.running.load() == 0 && app.stateSwitch.running.load() == 0 &&
         app.stateSwitch.wanted.load() == kNoStateWanted;
}

struct Sample {
  uint64_t starts = 0;
  double clockHours = 0;
  double realSeconds = 0;
  Figures figures;
};

// The samples, one line each, the warm-up's marked.
void printTable(const std::vector<Sample>& samples) {
  std::printf("%-7s %7s %7s %6s %8s %8s %8s %8s %4s %7s %5s\n", "sample", "starts", "clock_h", "real_s", "rss_kb",
              "pss_kb", "priv_kb", "dirty_kb", "fds", "threads", "maps");
  for (size_t k = 0; k < samples.size(); ++k) {
    const Sample& s = samples[k];
    const Figures& f = s.figures;
    const std::string threads = std::to_string(f.ownThreads) + "/" + std::to_string(f.mediaThreads);
    std::printf("%-7s %7llu %7.2f %6.1f %8ld %8ld %8ld %8ld %4ld %7s %5ld\n",
                (std::to_string(k + 1) + (static_cast<int>(k) < kWarmUpSamples ? " warm" : "")).c_str(),
                static_cast<unsigned long long>(s.starts), s.clockHours, s.realSeconds, f.rssKb, f.pssKb, f.privateKb,
                f.dirtyKb, f.fds, threads.c_str(), f.maps);
  }
}

}  // namespace

int main(int argc, char** argv) {
  double hours = 24;
  uint64_t minStarts = 10000;
  uint32_t speed = 240;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--hours")
      hours = std::atof(argv[i + 1]);
    else if (option == "--starts")
      minStarts = std::strtoull(argv[i + 1], nullptr, 10);
    else if (option == "--speed")
      speed = static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
  }
  if (hours <= 0 || speed == 0) {
    std::fprintf(stderr, "usage: soak_bench [--hours H] [--starts N] [--speed K]\n");
    return 2;
  }

  // The C library keeps the stacks of ended threads for reuse (up to 40 MB
  // of them), so the mappings counted would rise and fall with the threads
  // the engine and GStreamer start and end. The bench runs again with that
  // cache off, so that each mapping it counts is one in use.
  if (std::getenv("GLIBC_TUNABLES") == nullptr) {
    setenv("GLIBC_TUNABLES", "glibc.pthread.stack_cache_size=0", 1);
    execv("/proc/self/exe", argv);
  }

  const std::string scratch = bench::makeScratchFolder("plinka-soak");
  if (scratch.empty())
    return 1;
  const std::string root = scratch + "/";
  setenv("PLINKA_SILENT", "1", 1);
  setenv("XDG_CACHE_HOME", (root + "cache").c_str(), 1);
  setenv("XDG_DATA_HOME", (root + "share").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", root.c_str(), 1);

  int tone = 0;
  for (int a = 0; a < kArtists; ++a)
    for (int b = 0; b < kAlbumsPerArtist; ++b)
      makeAlbum(root + "music/", a, b, kSongsPerAlbum, tone);
  std::vector<std::string> imports;
  for (int k = 0; k < kImports; ++k)
    imports.push_back(makeAlbum(root + "later/", k, 0, kSongsPerImport, tone));

  // The import's and the player's lines go nowhere; the table goes to the
  // real output.
  std::fflush(stdout);
  const int out = dup(STDOUT_FILENO);
  const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
  dup2(nowhere, STDOUT_FILENO);
  close(nowhere);

  cli::setDataFolderOption(root + "data/");
  {
    // The library as `plinkactl import` brings it in.
    auto importer = std::make_unique<App>();
    if (cli::openDataFolder(*importer) != 0 ||
        grantExclusiveNow(*importer, BusyCode::Import) != AccessOutcome::Granted ||
        library::runImport(*importer, root + "music/").added == 0) {
      std::fprintf(stderr, "soak_bench: the library could not be imported\n");
      return 1;
    }
    importer->listFileKept.store(1);
    cli::saveDataFolder(*importer);
  }

  std::vector<Sample> samples;
  samples.reserve(kSamples + 1);
  uint64_t skips = 0;
  uint64_t ratings = 0;
  uint64_t stateChanges = 0;
  uint64_t importsDone = 0;
  bool stuck = false;
  const auto realStart = RealClock::now();
  {
    // As `plinkactl play` starts, with the clock sped up.
    auto app = std::make_unique<App>();
    app->clock.speed.store(speed);
    if (cli::openDataFolder(*app) != 0 || cli::claimPlayer(*app) != 0) {
      std::fprintf(stderr, "soak_bench: the data folder could not be opened\n");
      return 1;
    }
    CountingUi ui(*app);
    app->ui = &ui;
    cli::startPlaying(*app);

    const uint64_t clockStart = app->clock.tickMs();
    const uint64_t dayMs = static_cast<uint64_t>(hours * 3600 * 1000);
    auto clockHours = [&] { return static_cast<double>(app->clock.tickMs() - clockStart) / 3.6e6; };
    uint64_t seen = 0;
    auto lastStartAt = RealClock::now();
    uint32_t state = 0;
    for (int sample = 1; sample <= kSamples && !stuck; ++sample) {
      const uint64_t startsDue = (minStarts * static_cast<uint64_t>(sample) + kSamples - 1) / kSamples;
      const uint64_t clockDue = dayMs * static_cast<uint64_t>(sample) / kSamples;
      // Imports come in the middle of sample periods, spread over the day.
      const bool importHere = sample % (kSamples / kImports) == kSamples / kImports / 2 && importsDone < kImports;
      bool imported = !importHere;
      while (!stuck && (ui.starts.load() < startsDue || app->clock.tickMs() - clockStart < clockDue)) {
        const uint64_t now = ui.starts.load();
        if (now == seen) {
          std::this_thread::sleep_for(std::chrono::microseconds(500));
          stuck = RealClock::now() - lastStartAt > kIdlePatience;
          continue;
        }
        seen = now;
        lastStartAt = RealClock::now();
        // The keys of the terminal player: 's' skips, a digit rates.
        if (seen % kSkipEvery == 0 && app->run.playerRunning.load() != 0) {
          app->run.playerRequest.store(play::PlayerRequest::Skip);
          ++skips;
        }
        if (seen % kRateEvery == 0) {
          post(*app, play::ListCommand::Rate, kKeypadRating + 1 + static_cast<uint32_t>(seen % 10), 2);
          ++ratings;
        }
        // The window's State menu.
        if (seen % kStateChangeEvery == 0) {
          state = state == 0 ? 1 : 0;
          requestStateSwitch(*app, state);
          ++stateChanges;
        }
        // The Database window's Import.
        if (!imported && now >= startsDue - minStarts / kSamples / 2) {
          std::snprintf(app->settings.importSource, sizeof app->settings.importSource, "%s",
                        imports[importsDone].c_str());
          App* running = app.get();
          if (app->jobThreads.start([running] { library::importWorker(*running); }))
            ++importsDone;
          imported = true;
        }
      }

      if (stuck)
        break;
      // An idle point: paused between songs ('p'), nothing else running.
      app->run.playerRequest.store(play::PlayerRequest::Pause);
      const auto idleBy = RealClock::now() + kIdlePatience;
      while (!idle(*app) && !(stuck = RealClock::now() > idleBy))
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      // Threads whose work is done may still be on their way out, and a
      // streaming thread of the file closed waits half a second for more
      // work of its own before GLib keeps it among the few idle ones (at
      // most two by default) or ends it.
      std::this_thread::sleep_for(kSettleTime);
      Sample s;
      s.figures = measure();
      s.starts = ui.starts.load();
      s.clockHours = clockHours();
      s.realSeconds = std::chrono::duration<double>(RealClock::now() - realStart).count();
      samples.push_back(s);
      app->run.playerRequest.store(play::PlayerRequest::Start);
    }

    if (stuck) {
      // A thread of the player hangs: the run cannot be ended in order.
      std::fflush(stdout);
      dup2(out, STDOUT_FILENO);
      printTable(samples);
      std::printf("growth: not measured: after %llu starts, no song started and no idle point came for %lld s\n",
                  static_cast<unsigned long long>(ui.starts.load()),
                  static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(kIdlePatience).count()));
      std::fflush(stdout);
      std::filesystem::remove_all(scratch);
      std::_Exit(1);
    }
    ui.cancelPrompts();
    post(*app, ClosingCode::Quit, 0, 0);
    while (ui.runEnded.load() == 0 && app->run.appEnding.load() == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stopScheduler(*app);
    app->player.playback.reset();
    cli::saveDataFolder(*app);
  }
  const double realSeconds = std::chrono::duration<double>(RealClock::now() - realStart).count();

  std::fflush(stdout);
  dup2(out, STDOUT_FILENO);
  close(out);

  printTable(samples);
  std::printf("skips=%llu ratings=%llu state_changes=%llu imports=%llu speed=%u run=%.0fs\n",
              static_cast<unsigned long long>(skips), static_cast<unsigned long long>(ratings),
              static_cast<unsigned long long>(stateChanges), static_cast<unsigned long long>(importsDone), speed,
              realSeconds);
  std::filesystem::remove_all(scratch);

  if (stuck || samples.size() <= static_cast<size_t>(kWarmUpSamples)) {
    std::printf("growth: not measured (the run did not reach its idle points)\n");
    return 1;
  }
  // The warm-up's reference: its last sample for memory, the most it saw
  // for the counts.
  Figures base = samples[kWarmUpSamples - 1].figures;
  for (int k = 0; k < kWarmUpSamples; ++k) {
    const Figures& f = samples[static_cast<size_t>(k)].figures;
    base.fds = std::max(base.fds, f.fds);
    base.ownThreads = std::max(base.ownThreads, f.ownThreads);
    base.mediaThreads = std::max(base.mediaThreads, f.mediaThreads);
    base.maps = std::max(base.maps, f.maps);
  }
  // What the end of the day holds: the least of the last samples, so that
  // something passing at one idle point does not count, and a leak (which
  // stays) does.
  Figures end = samples.back().figures;
  for (size_t k = samples.size() - kEndSamples; k < samples.size(); ++k) {
    const Figures& f = samples[k].figures;
    end.rssKb = std::min(end.rssKb, f.rssKb);
    end.privateKb = std::min(end.privateKb, f.privateKb);
    end.dirtyKb = std::min(end.dirtyKb, f.dirtyKb);
    end.fds = std::min(end.fds, f.fds);
    end.ownThreads = std::min(end.ownThreads, f.ownThreads);
    end.mediaThreads = std::min(end.mediaThreads, f.mediaThreads);
    end.maps = std::min(end.maps, f.maps);
  }
  const Sample& last = samples.back();
  const bool flat = end.dirtyKb - base.dirtyKb <= kPrivateGrowthLimitKb && end.fds <= base.fds &&
                    end.ownThreads <= base.ownThreads && end.mediaThreads <= base.mediaThreads && end.maps <= base.maps;
  const bool day = last.clockHours >= hours * (kSamples - 0.5) / kSamples && last.starts >= minStarts;
  std::printf("growth after warm-up over %llu starts and %.1f clock hours in %.0f s: dirty private %+ld kB (limit "
              "%+ld), private %+ld kB, rss %+ld kB, fds %+ld, threads %+ld/%+ld, maps %+ld: %s\n",
              static_cast<unsigned long long>(last.starts), last.clockHours, realSeconds, end.dirtyKb - base.dirtyKb,
              kPrivateGrowthLimitKb, end.privateKb - base.privateKb, end.rssKb - base.rssKb, end.fds - base.fds,
              end.ownThreads - base.ownThreads, end.mediaThreads - base.mediaThreads, end.maps - base.maps,
              flat && day ? "flat"
              : day       ? "GROWS"
                          : "SHORT RUN");
  return flat && day ? 0 : 1;
}
