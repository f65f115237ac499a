// How often the players wake up: paused, stopped and playing, for the
// terminal player (`plinkactl play`) and the desktop player (`plinka`, under
// xvfb-run when there is no display), beside `gst-launch-1.0 playbin` playing
// the same kind of file into the same silent sink. Two bare playbins run
// beside each player's playing window and are counted over the same window,
// so that all meet the same load of a shared machine; the target is taken
// against their mean, and their spread shows how far two identical
// pipelines differ.
//
// A wake-up is a context switch, voluntary or not. Every thread of the
// process is counted: the bench reads voluntary_ctxt_switches and
// nonvoluntary_ctxt_switches of /proc/PID/task/*/status every 200 ms through
// the window. A thread seen at the start counts from its first reading; one
// born in the window counts from zero; one that ends counts up to its last
// reading (at most 200 ms of it is lost, and each such thread is listed).
// Reading another process's /proc files does not wake it. The nonvoluntary
// part (a thread preempted while it had work) is also shown on its own: it
// grows with the load of the machine rather than with the program.
//
// The terminal player has no Stop key: paused is its one state of not
// playing, and its stopped row stays empty.
//
// The library: 24 generated MP3 files of four minutes (a list needs 20 songs),
// imported with plinkactl. Before the paused window the bench waits until
// start-up's background work is done: the State's list is full (the builder
// writes its file then) and the files are hashed (the program's CPU time
// then stands still for 5 s in a row).
//
// usage: wakeups_bench [--seconds N | --long]   (windows of 15 s; --long: 60 s)
#include "bench_support.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSongs = 24;
constexpr int kSongSeconds = 240;
constexpr int kSampleMs = 200;
// Targets: not playing, and playing above the bare playbin.
constexpr double kIdleTarget = 2.0;
constexpr double kPlayingMargin = 4.0;
// Start-up's background work is over once the CPU time stands still this
// long; given up after kQuietLimitS.
constexpr int kQuietS = 5;
constexpr int kQuietLimitS = 300;
// Songs on a full list (the State's Prepare count as first set).
constexpr int kFullList = 100;

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

uint64_t fieldOf(const std::string& status, const char* name) {
  const size_t at = status.find(name);
  return at == std::string::npos ? 0 : std::strtoull(status.c_str() + at + std::strlen(name), nullptr, 10);
}

struct Task {
  std::string name;
  uint64_t switches = 0;
  uint64_t forced = 0;  // the nonvoluntary part: the thread ran but was preempted
};

// Every thread of pid: its name and its context switches so far.
std::map<int, Task> readTasks(int pid) {
  std::map<int, Task> tasks;
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = opendir(dir.c_str());
  if (d == nullptr)
    return tasks;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.')
      continue;
    const std::string status = readText(dir + "/" + e->d_name + "/status");
    if (status.empty())
      continue;
    Task t;
    const size_t name = status.find("Name:\t");
    if (name != std::string::npos)
      t.name = status.substr(name + 6, status.find('\n', name) - name - 6);
    t.forced = fieldOf(status, "\nnonvoluntary_ctxt_switches:");
    t.switches = fieldOf(status, "\nvoluntary_ctxt_switches:") + t.forced;
    tasks[std::atoi(e->d_name)] = t;
  }
  closedir(d);
  return tasks;
}

// utime + stime of the process (all its threads), in clock ticks.
uint64_t cpuTicks(int pid) {
  const std::string stat = readText("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  if (close == std::string::npos)
    return 0;
  std::istringstream in(stat.substr(close + 2));
  std::string field;
  uint64_t utime = 0, stime = 0;
  for (int k = 3; k <= 15 && in >> field; ++k) {
    if (k == 14)
      utime = std::strtoull(field.c_str(), nullptr, 10);
    if (k == 15)
      stime = std::strtoull(field.c_str(), nullptr, 10);
  }
  return utime + stime;
}

bool alive(int pid) { return kill(pid, 0) == 0; }

// Lines in a file.
int lineCount(const std::string& path) {
  const std::string text = readText(path);
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// Waits until start-up's background work is done: the State's list is full
// (the builder writes its file then) and the process's CPU time stands still
// for kQuietS seconds (the files hashed). The seconds it took, or -1 when it
// never got there.
int waitQuiet(int pid, const std::string& listFile) {
  const auto start = Clock::now();
  uint64_t last = cpuTicks(pid);
  int still = 0;
  while (still < kQuietS) {
    if (!alive(pid) || Clock::now() - start > std::chrono::seconds(kQuietLimitS))
      return -1;
    sleepMs(1000);
    const uint64_t now = cpuTicks(pid);
    // The builder fills the list at little CPU time; the hashing that
    // follows a full list is what the stillness waits out.
    still = now <= last + 1 && lineCount(listFile) >= kFullList ? still + 1 : 0;
    last = now;
  }
  return static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count());
}

struct ThreadLine {
  std::string name;
  uint64_t switches = 0;
  int threads = 0;  // threads of that name counted
  int born = 0, ended = 0;
};

struct Window {
  // False when the program ended before the window did: its count is then
  // no measure of anything.
  bool lasted = true;
  double seconds = 0;
  uint64_t switches = 0;
  uint64_t forced = 0;
  std::map<std::string, ThreadLine> byName;
  double perSecond() const { return seconds > 0 ? static_cast<double>(switches) / seconds : 0; }
};

// Counts the wake-ups of each of pids over the same `seconds`.
std::vector<Window> measure(const std::vector<int>& pids, int seconds) {
  struct Seen {
    std::string name;
    uint64_t first = 0, last = 0;
    uint64_t firstForced = 0, lastForced = 0;
    bool born = false, ended = false;
  };
  std::vector<std::map<int, Seen>> seen(pids.size());
  for (size_t k = 0; k < pids.size(); ++k)
    for (const auto& [tid, t] : readTasks(pids[k]))
      seen[k][tid] = Seen{t.name, t.switches, t.switches, t.forced, t.forced, false, false};
  const auto start = Clock::now();
  const auto end = start + std::chrono::seconds(seconds);
  while (Clock::now() < end) {
    sleepMs(kSampleMs);
    for (size_t k = 0; k < pids.size(); ++k) {
      const std::map<int, Task> now = readTasks(pids[k]);
      for (auto& [tid, s] : seen[k])
        if (now.count(tid) == 0)
          s.ended = true;
      for (const auto& [tid, t] : now) {
        auto it = seen[k].find(tid);
        if (it == seen[k].end()) {
          seen[k][tid] = Seen{t.name, 0, t.switches, 0, t.forced, true, false};
        } else {
          it->second.last = t.switches;
          it->second.lastForced = t.forced;
          it->second.name = t.name;
        }
      }
    }
  }
  std::vector<Window> windows(pids.size());
  for (size_t k = 0; k < pids.size(); ++k) {
    Window& w = windows[k];
    w.lasted = alive(pids[k]);
    w.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (const auto& [tid, s] : seen[k]) {
      const uint64_t n = s.last - s.first;
      ThreadLine& line = w.byName[s.name];
      line.name = s.name;
      line.switches += n;
      line.threads += 1;
      line.born += s.born ? 1 : 0;
      line.ended += s.ended ? 1 : 0;
      w.switches += n;
      w.forced += s.lastForced - s.firstForced;
    }
  }
  return windows;
}

Window measure(int pid, int seconds) { return measure(std::vector<int>{pid}, seconds).front(); }

// A child process in a process group of its own, its standard input a pipe
// (or /dev/null), its output in a file.
struct Child {
  pid_t pid = -1;
  int input = -1;
};

Child spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& out,
            bool withInput) {
  int pipeFds[2] = {-1, -1};
  if (withInput && pipe(pipeFds) != 0)
    return {};
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    if (withInput) {
      dup2(pipeFds[0], STDIN_FILENO);
      close(pipeFds[0]);
      close(pipeFds[1]);
    } else {
      const int null = open("/dev/null", O_RDONLY);
      dup2(null, STDIN_FILENO);
    }
    const int log = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(log, STDOUT_FILENO);
    dup2(log, STDERR_FILENO);
    for (const std::string& e : env)
      putenv(strdup(e.c_str()));
    std::vector<char*> argv;
    for (const std::string& a : args)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  Child c;
  c.pid = pid;
  if (withInput) {
    close(pipeFds[0]);
    c.input = pipeFds[1];
  }
  return c;
}

// The bare playbin on `file`, into the same silent sink as the players': a
// fakesink that keeps the clock's pace.
Child startBarePlaybin(const std::string& file, const std::string& log) {
  return spawn({"gst-launch-1.0", "-q", "playbin", "uri=file://" + file,
                "audio-sink=fakesink sync=true signal-handoffs=true", "video-sink=fakesink sync=true"},
               {}, log, false);
}

void typeKey(const Child& c, const char* line) {
  if (c.input >= 0 && write(c.input, line, std::strlen(line)) < 0)
    std::fprintf(stderr, "cannot type into the player\n");
}

// Ends the child's whole process group: politely, then for sure.
void endGroup(Child& c) {
  if (c.pid <= 0)
    return;
  if (c.input >= 0)
    close(c.input);
  kill(-c.pid, SIGTERM);
  for (int k = 0; k < 50; ++k) {
    if (waitpid(c.pid, nullptr, WNOHANG) == c.pid) {
      kill(-c.pid, SIGKILL);
      c.pid = -1;
      return;
    }
    sleepMs(100);
  }
  kill(-c.pid, SIGKILL);
  waitpid(c.pid, nullptr, 0);
  c.pid = -1;
}

// The process below `root` (itself included) whose program is `exe`; -1 when
// none is there yet.
int findProgram(int root, const std::string& exe) {
  const std::string wanted = std::filesystem::weakly_canonical(exe).string();
  DIR* d = opendir("/proc");
  int found = -1;
  while (dirent* e = d != nullptr ? readdir(d) : nullptr) {
    const int pid = std::atoi(e->d_name);
    if (pid <= 0)
      continue;
    std::error_code ec;
    const std::string path = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).string();
    if (ec || path != wanted)
      continue;
    // Walk up to the root.
    for (int up = pid; up > 1;) {
      if (up == root) {
        found = pid;
        break;
      }
      const std::string stat = readText("/proc/" + std::to_string(up) + "/stat");
      const size_t close = stat.rfind(')');
      if (close == std::string::npos)
        break;
      up = std::atoi(stat.c_str() + close + 4);
    }
    if (found > 0)
      break;
  }
  if (d != nullptr)
    closedir(d);
  return found;
}

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string shellQuoted(const std::string& s) { return "'" + s + "'"; }

// kSongs tones of kSongSeconds as MP3, each at its own pitch, tagged with a
// title and one of four artists.
bool makeLibrary(const std::string& music) {
  std::filesystem::create_directories(music);
  for (int k = 0; k < kSongs; ++k) {
    const std::string file = music + "/song" + std::to_string(100 + k) + ".mp3";
    const std::string command = "ffmpeg -loglevel error -y -f lavfi -i sine=frequency=" + std::to_string(220 + 15 * k) +
                                ":duration=" + std::to_string(kSongSeconds) +
                                " -ac 1 -ar 22050 -c:a libmp3lame -b:a 64k -metadata title=Song" + std::to_string(k) +
                                " -metadata artist=Artist" + std::to_string(k % 4) + " " + shellQuoted(file);
    if (!run(command))
      return false;
  }
  return true;
}

struct Row {
  std::string program, state;
  std::optional<Window> window;
  std::string note;
};

void printWindow(const Row& row) {
  if (!row.window) {
    std::printf("  %-9s %-8s        -          -   %s\n", row.program.c_str(), row.state.c_str(), row.note.c_str());
    return;
  }
  std::printf("  %-9s %-8s %8.2f   %8.2f   %s%s\n", row.program.c_str(), row.state.c_str(), row.window->perSecond(),
              static_cast<double>(row.window->forced) / row.window->seconds, row.note.c_str(),
              row.window->lasted ? "" : " (the program ended during the window)");
}

void printThreads(const Row& row) {
  if (!row.window)
    return;
  std::vector<ThreadLine> lines;
  for (const auto& [name, line] : row.window->byName)
    lines.push_back(line);
  std::sort(lines.begin(), lines.end(),
            [](const ThreadLine& a, const ThreadLine& b) { return a.switches > b.switches; });
  std::printf("\n%s, %s (%.0f s): wake-ups per second by thread\n", row.program.c_str(), row.state.c_str(),
              row.window->seconds);
  for (const ThreadLine& line : lines) {
    if (line.switches == 0 && line.born == 0 && line.ended == 0)
      continue;
    std::printf("  %-16s %8.2f   threads %d", line.name.c_str(),
                static_cast<double>(line.switches) / row.window->seconds, line.threads);
    if (line.born != 0 || line.ended != 0)
      std::printf(" (%d started, %d ended in the window)", line.born, line.ended);
    std::printf("\n");
  }
  int quiet = 0;
  for (const ThreadLine& line : lines)
    quiet += line.switches == 0 && line.born == 0 && line.ended == 0 ? line.threads : 0;
  std::printf("  (%d more threads did not wake)\n", quiet);
}

std::string sinkEnv() { return "PLINKA_SILENT=1"; }

}  // namespace

int main(int argc, char** argv) {
  int seconds = 15;
  for (int k = 1; k < argc; ++k) {
    const std::string a = argv[k];
    if (a == "--long")
      seconds = 60;
    else if (a == "--seconds" && k + 1 < argc)
      seconds = std::max(1, std::atoi(argv[++k]));
    else {
      std::fprintf(stderr, "usage: %s [--seconds N | --long]\n", argv[0]);
      return 2;
    }
  }
  const std::string plinkactl = PLINKACTL_PATH;
  const std::string plinka = PLINKA_PATH;
  const std::string scratch = plinka::bench::makeScratchFolder("wakeups");
  if (scratch.empty())
    return 1;
  const std::string music = scratch + "/music", data = scratch + "/data", runDir = scratch + "/run";
  std::filesystem::create_directories(runDir);
  std::filesystem::permissions(runDir, std::filesystem::perms::owner_all);
  std::printf("wake-ups per second (context switches of all threads), windows of %d s\n", seconds);
  std::fflush(stdout);
  if (!makeLibrary(music) || !run(shellQuoted(plinkactl) + " --data " + shellQuoted(data) + " import " +
                                  shellQuoted(music) + " > " + shellQuoted(scratch + "/import.log") + " 2>&1")) {
    std::fprintf(stderr, "cannot make the library (ffmpeg, plinkactl import)\n");
    return 1;
  }
  // Every program plays the same file: the library's songs are all alike
  // (same length, format and rate), and the bare playbin plays the first.
  const std::string sameFile = music + "/song100.mp3";
  // Each player starts on its own copy of the freshly imported data folder.
  const auto freshData = [&data](const std::string& name) {
    const std::string copy = data + "-" + name;
    std::filesystem::copy(data, copy, std::filesystem::copy_options::recursive);
    return copy;
  };
  const auto envFor = [&runDir](const std::string& dataDir) {
    return std::vector<std::string>{sinkEnv(), "PLINKA_DATA=" + dataDir, "XDG_RUNTIME_DIR=" + runDir, "PLINKA_LOG=1"};
  };
  std::vector<Row> rows;

  // The terminal player: keys through a pipe ('p' pauses and plays again).
  // It has no Stop key: paused is its one state of not playing.
  {
    const std::string dataDir = freshData("terminal");
    const std::string log = scratch + "/terminal.log";
    Child c = spawn({plinkactl, "--data", dataDir, "play"}, envFor(dataDir), log, true);
    // Paused once a song plays (the list is built first).
    for (int k = 0; k < 600 && readText(log).find("Now playing: ") == std::string::npos; ++k)
      sleepMs(100);
    typeKey(c, "p\n");
    const int waited = waitQuiet(c.pid, dataDir + "/PL1.m3u");
    Row paused{"terminal", "paused", std::nullopt, ""};
    if (waited >= 0) {
      paused.window = measure(c.pid, seconds);
      paused.note = "background work done after " + std::to_string(waited) + " s";
    } else {
      paused.note = "never settled";
    }
    rows.push_back(paused);
    rows.push_back(Row{"terminal", "stopped", std::nullopt, "no Stop in the terminal player"});
    typeKey(c, "p\n");
    // Two bare playbins play beside it through the same window, so that all
    // meet the same load of the machine; their spread shows the noise.
    Child bare = startBarePlaybin(sameFile, scratch + "/gst-terminal.log");
    Child control = startBarePlaybin(sameFile, scratch + "/gst-terminal-2.log");
    sleepMs(3000);
    const std::vector<Window> all = measure({c.pid, bare.pid, control.pid}, seconds);
    rows.push_back(Row{"terminal", "playing", all[0], ""});
    rows.push_back(Row{"playbin", "playing", all[1], "beside the terminal player"});
    rows.push_back(Row{"playbin", "playing", all[2], "a second one, beside both"});
    endGroup(bare);
    endGroup(control);
    typeKey(c, "q\n");
    for (int k = 0; k < 100 && waitpid(c.pid, nullptr, WNOHANG) == 0; ++k)
      sleepMs(100);
    endGroup(c);
  }

  // The desktop player under its own session bus (its media controls are
  // how the bench presses Pause, Stop and Play), on Xvfb without a display.
  {
    const char* display = std::getenv("DISPLAY");
    const bool onX = display != nullptr && display[0] != '\0';
    const std::string busFile = scratch + "/bus";
    const std::string inner = "echo \"$DBUS_SESSION_BUS_ADDRESS\" > " + shellQuoted(busFile) + "; exec " +
                              (onX ? std::string() : std::string("xvfb-run -a ")) + shellQuoted(plinka) + " /s";
    const std::string dataDir = freshData("desktop");
    Child c = spawn({"dbus-run-session", "--", "sh", "-c", inner}, envFor(dataDir), scratch + "/desktop.log", false);
    int pid = -1;
    for (int k = 0; k < 300 && pid < 0; ++k) {
      sleepMs(100);
      pid = findProgram(c.pid, plinka);
    }
    std::string bus;
    for (int k = 0; k < 100 && bus.empty(); ++k) {
      bus = readText(busFile);
      while (!bus.empty() && bus.back() == '\n')
        bus.pop_back();
      if (bus.empty())
        sleepMs(100);
    }
    const auto status = [&bus] {
      const std::string command = "DBUS_SESSION_BUS_ADDRESS=" + shellQuoted(bus) +
                                  " dbus-send --session --print-reply=literal --dest=org.mpris.MediaPlayer2.plinka "
                                  "/org/mpris/MediaPlayer2 org.freedesktop.DBus.Properties.Get "
                                  "string:org.mpris.MediaPlayer2.Player string:PlaybackStatus 2>/dev/null";
      std::string out;
      if (FILE* f = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, f) != nullptr)
          out += buffer;
        pclose(f);
      }
      return out;
    };
    const auto waitStatus = [&status](const char* wanted) {
      for (int k = 0; k < 600 && status().find(wanted) == std::string::npos; ++k)
        sleepMs(100);
    };
    const auto press = [&bus](const char* method) {
      const std::string command = "DBUS_SESSION_BUS_ADDRESS=" + shellQuoted(bus) +
                                  " dbus-send --session --print-reply=literal --dest=org.mpris.MediaPlayer2.plinka "
                                  "/org/mpris/MediaPlayer2 org.mpris.MediaPlayer2.Player." +
                                  method + " > /dev/null 2>&1";
      for (int k = 0; k < 100; ++k) {
        if (run(command))
          return true;
        sleepMs(200);
      }
      return false;
    };
    if (pid < 0 || bus.empty()) {
      std::fprintf(stderr, "the desktop player did not start (see %s/desktop.log)\n", scratch.c_str());
      rows.push_back(Row{"desktop", "paused", std::nullopt, "did not start"});
    } else {
      // Paused once a song plays (the list is built first; the log names
      // each song that starts).
      for (int k = 0; k < 600 && readText(scratch + "/desktop.log").find("playing: ") == std::string::npos; ++k)
        sleepMs(100);
      waitStatus("Playing");
      press("Pause");
      const int waited = waitQuiet(pid, dataDir + "/PL1.m3u");
      Row paused{"desktop", "paused", std::nullopt, ""};
      if (waited >= 0) {
        paused.window = measure(pid, seconds);
        paused.note = "background work done after " + std::to_string(waited) + " s";
      } else {
        paused.note = "never settled";
      }
      rows.push_back(paused);
      press("Stop");
      waitStatus("Stopped");
      sleepMs(2000);
      rows.push_back(Row{"desktop", "stopped", measure(pid, seconds), ""});
      press("Play");
      waitStatus("Playing");
      Child bare = startBarePlaybin(sameFile, scratch + "/gst-desktop.log");
      Child control = startBarePlaybin(sameFile, scratch + "/gst-desktop-2.log");
      sleepMs(3000);
      const std::vector<Window> all = measure({pid, bare.pid, control.pid}, seconds);
      rows.push_back(Row{"desktop", "playing", all[0], ""});
      rows.push_back(Row{"playbin", "playing", all[1], "beside the desktop player"});
      rows.push_back(Row{"playbin", "playing", all[2], "a second one, beside both"});
      endGroup(bare);
      endGroup(control);
    }
    endGroup(c);
  }

  // "preempted" is the nonvoluntary part, counted in "per s": a thread that
  // had work and lost its core, which grows with the load of the machine.
  std::printf("\n  program   state     per s  preempted\n");
  for (const Row& row : rows)
    printWindow(row);
  for (const Row& row : rows)
    printThreads(row);

  std::printf(
      "\ntargets: not playing at most %.0f per second; playing at most the bare playbins' mean beside it + %.0f\n",
      kIdleTarget, kPlayingMargin);
  bool allMet = true;
  for (size_t k = 0; k < rows.size(); ++k) {
    const Row& row = rows[k];
    if (row.program == "playbin" || !row.window)
      continue;
    // A playing window's baseline: the mean of the playbin rows measured
    // with it.
    double sum = 0;
    int bares = 0;
    for (size_t b = k + 1; b < rows.size() && rows[b].program == "playbin" && rows[b].window; ++b, ++bares)
      sum += rows[b].window->perSecond();
    const double bare = bares > 0 ? sum / bares : -1;
    const bool playing = row.state == "playing";
    const double limit = playing ? bare + kPlayingMargin : kIdleTarget;
    const bool met = row.window->lasted && row.window->perSecond() <= limit && (!playing || bare >= 0);
    allMet = allMet && met;
    std::printf("  %-9s %-8s %8.2f <= %6.2f  %s\n", row.program.c_str(), row.state.c_str(), row.window->perSecond(),
                limit, met ? "met" : "NOT MET");
  }
  std::printf("%s\n", allMet ? "all targets met" : "some targets not met");
  std::filesystem::remove_all(scratch);
  return allMet ? 0 : 1;
}
