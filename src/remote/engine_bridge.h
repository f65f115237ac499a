// The remote's view of one player: the state a phone's page shows, built from
// the App, and each action a phone may take, run through the same engine
// paths as a click (window commands, the list command slot, the search and
// play-next of the Search window). Lives on the GUI thread; what needs the
// song table runs on a job thread and comes back to the GUI thread.
#pragma once

#include "core/window_command_ids.h"
#include "remote/remote_engine.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace plinka {
struct App;
}

namespace plinka::remote {

// The next songs a snapshot lists, and the songs a search answers with.
constexpr size_t kSnapshotRows = 25;
constexpr size_t kSearchAnswerSongs = 50;

// What the bridge asks of the window it works for. Both on the GUI thread.
struct BridgeHooks {
  // Runs a main-window command as the window's own menu would (the window
  // applies what only it can do, such as the play button's picture).
  std::function<void(WindowCommand command, uint32_t parameter)> runCommand;
  // Tells the user what a phone did ("Rated 8 by Two from a phone").
  std::function<void(const std::string& text)> notice;
  // The state a phone shows has changed: the server pushes it.
  std::function<void()> push;
};

class EngineBridge : public RemoteEngine {
public:
  EngineBridge(App& app, BridgeHooks hooks);
  ~EngineBridge() override;
  EngineBridge(const EngineBridge&) = delete;
  EngineBridge& operator=(const EngineBridge&) = delete;

  std::string snapshotJson() override;
  ActionReply act(const std::string& name, const QJsonObject& body) override;
  void search(const std::string& query, SearchDone done) override;
  void cover(const std::string& songFile, CoverDone done) override;

  // Something a phone shows may have changed (a song started, the list or
  // the listener changed, a rating was written): pushes the state when what
  // it shows differs from the last push, and always when `force` (a seek or
  // a pause moves the position alone). `ratings`: the playing song's
  // ratings are read again.
  void changed(bool force, bool ratings = false);

  // What a job holds of the bridge (opaque outside it).
  struct Shared;

private:
  // The playing song's ratings, user by user (-1: not rated), as last read.
  struct Ratings {
    std::string file;
    std::array<int32_t, 10> rating{};
  };

  void readRatings(const std::string& file);
  std::string snapshot(bool withPosition);

  App& app_;
  BridgeHooks hooks_;
  // Lives as long as the bridge; a job's answer is dropped when it is gone.
  std::shared_ptr<Shared> shared_;
  Ratings ratings_;
  // The ratings' file being read now (empty: none).
  std::string ratingsReading_;
  // The last state pushed, without its position.
  std::string lastPushed_;
  // The playing song's cover, encoded, and the song it is of.
  std::string coverFile_;
  QByteArray coverBytes_;
};

// The words of a phone's rating for the status bar: "Rated 8 by Two from a
// phone" (a user without a name is "user 3").
std::string ratedNotice(const std::string& userName, uint32_t user, uint32_t rating);

}  // namespace plinka::remote
