#include "cli/play_verb.h"

#include "app/app.h"
#include "app/engine_jobs.h"
#include "cli/data_folder.h"
#include "cli/terminal_ui.h"
#include "cli/verbs.h"
#include "library/buffer_cache.h"
#include "library/edit_queue.h"
#include "platform/playback.h"
#include "play/list_commands.h"
#include "play/list_file.h"
#include "play/player.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace plinka::cli {

namespace {

// Patience of the rating command's post.
constexpr uint32_t kRatePatience = 2;
// What KeyReader::next returns once the run has ended.
constexpr int kRunEndedKey = -2;

// The terminal in single-key mode while it lives; restored when it ends.
class RawTerminal {
public:
  RawTerminal() {
    if (tcgetattr(STDIN_FILENO, &saved_) != 0)
      return;
    termios raw = saved_;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    active_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
  }
  ~RawTerminal() {
    if (active_)
      tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
  }
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;

private:
  termios saved_{};
  bool active_ = false;
};

// The keys the user types: from a terminal one key at a time, otherwise the
// first character of each line. It sleeps in one poll on the input and on
// the descriptor the end of the run makes readable, with no timeout, so a
// player left alone does not wake until a key comes or the run ends.
class KeyReader {
public:
  KeyReader(bool terminal, int runEndedFd) : terminal_(terminal), endFd_(runEndedFd) {}

  // The next key; 0 for a line without one; -1 at the end of the input;
  // kRunEndedKey once the run has ended.
  int next() {
    for (;;) {
      if (const std::optional<int> key = take())
        return *key;
      if (ended_)
        return -1;
      pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {endFd_, POLLIN, 0}};
      if (poll(fds, endFd_ >= 0 ? 2 : 1, -1) < 0) {
        if (errno == EINTR)
          continue;
        return -1;
      }
      if ((fds[1].revents & POLLIN) != 0)
        return kRunEndedKey;
      if (fds[0].revents != 0)
        readInput();
    }
  }

private:
  // A key from what was read already, when there is one.
  std::optional<int> take() {
    if (terminal_) {
      if (pending_.empty())
        return std::nullopt;
      const int key = static_cast<unsigned char>(pending_.front());
      pending_.erase(0, 1);
      return key;
    }
    const size_t end = pending_.find('\n');
    // The last line counts without its end, once the input is over.
    if (end == std::string::npos && (!ended_ || pending_.empty()))
      return std::nullopt;
    const std::string line = pending_.substr(0, end);
    pending_.erase(0, end == std::string::npos ? std::string::npos : end + 1);
    return line.empty() ? 0 : static_cast<unsigned char>(line[0]);
  }

  void readInput() {
    char buffer[256];
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n > 0)
      pending_.append(buffer, static_cast<size_t>(n));
    else if (n == 0 || (errno != EINTR && errno != EAGAIN))
      ended_ = true;
  }

  const bool terminal_;
  const int endFd_;
  std::string pending_;  // read and not yet taken
  bool ended_ = false;   // the input is over
};

void request(App& app, play::PlayerRequest r) { app.run.playerRequest.store(r); }

// Handles one key; false once the user asked to quit.
bool handleKey(App& app, TerminalUi& ui, int key) {
  if ((key == '1' || key == '2') && ui.promptWaiting()) {
    ui.answerPrompt(key == '1' ? kPromptFirst : kPromptSecond);
    return true;
  }
  const bool playing = app.run.playerRunning.load() != 0;
  switch (key) {
  case 'p':
    request(app, playing ? play::PlayerRequest::Pause : play::PlayerRequest::Start);
    break;
  case 's':
    if (playing)
      request(app, play::PlayerRequest::Skip);
    break;
  case 'r':
    request(app, play::PlayerRequest::Restart);
    break;
  case 'b':
    app.player.stallCount.store(0);
    request(app, play::PlayerRequest::LastSong);
    break;
  case 'q':
    return false;
  default:
    if (key >= '0' && key <= '9') {
      const uint32_t rating = key == '0' ? 10 : static_cast<uint32_t>(key - '0');
      post(app, play::ListCommand::Rate, kKeypadRating + rating, kRatePatience);
    }
    break;
  }
  return true;
}

}  // namespace

void startPlaying(App& app) {
  installEngineJobs(app);
  app.player.playback = platform::makeSystemPlayback();
  play::loadStateList(app);
  library::startCache(app);
  startScheduler(app);
  startPlayer(app);
  app.run.playerRunning.store(1);
  app.run.playerRequest.store(play::PlayerRequest::Start);
}

int runPlayVerb(int argc, char**) {
  if (argc != 1)
    return usage("[--data DIR] play");
  auto app = std::make_unique<App>();
  if (openDataFolder(*app) != 0 || claimPlayer(*app) != 0)
    return 1;
  TerminalUi ui(*app);
  app->ui = &ui;
  startPlaying(*app);

  {
    const bool terminal = isatty(STDIN_FILENO) != 0;
    std::unique_ptr<RawTerminal> raw;
    if (terminal)
      raw = std::make_unique<RawTerminal>();
    KeyReader keys(terminal, ui.runEndedFd());
    for (;;) {
      if (ui.runEnded.load() != 0)
        break;
      const int key = keys.next();
      // The end of the input quits as 'q' does.
      if (key < 0 || !handleKey(*app, ui, key))
        break;
    }
  }

  // The normal end: the quit request, then the heartbeat's hand-over, which
  // ends with WindowCommand::EndRun.
  ui.cancelPrompts();
  post(*app, ClosingCode::Quit, 0, 0);
  ui.waitRunEnded();
  stopScheduler(*app);
  app->player.playback.reset();
  return saveDataFolder(*app);
}

}  // namespace plinka::cli
