// Pieces the benchmark programs share.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace plinka::bench {

// Keeps the mean real time (seconds) of every run by name besides the usual
// output, so a program can print ratios against its baseline run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_None) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration)
        seconds[run.run_name.function_name] = run.GetAdjustedRealTime() / 1e3;  // reported in ms
  }
  std::map<std::string, double> seconds;
};

namespace detail {

// The scratch folders this process made, removed when it exits; a child that
// was forked and exits on its own leaves them to its parent.
struct ScratchFolders {
  pid_t owner = getpid();
  std::vector<std::string> folders;
};

inline ScratchFolders& scratchFolders() {
  static ScratchFolders made;
  return made;
}

inline void removeScratchFolders() {
  ScratchFolders& made = scratchFolders();
  if (getpid() != made.owner)
    return;
  std::error_code ignored;
  for (const std::string& folder : made.folders)
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace detail

// A fresh folder under $TMPDIR (else /tmp) named after `name`, removed with
// all it holds when the program exits; empty when it cannot be made.
inline std::string makeScratchFolder(const char* name) {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name + "-XXXXXX";
  if (!mkdtemp(dir.data())) {
    std::fprintf(stderr, "cannot make a temporary folder\n");
    return "";
  }
  detail::ScratchFolders& made = detail::scratchFolders();
  if (made.folders.empty())
    std::atexit(detail::removeScratchFolders);
  made.folders.push_back(dir);
  return dir;
}

}  // namespace plinka::bench
