// The main window's remote: the server and the bridge it answers through,
// made while the Options switch "Remote" is on and gone while it is off, so
// that no port is open then. The window tells it what changed; it tells the
// window what a phone did.
#pragma once

#include "core/window_command_ids.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>

namespace plinka {
struct App;
}

namespace plinka::remote {
class EngineBridge;
class RemoteServer;
}  // namespace plinka::remote

namespace plinka::gui {

class RemoteLink {
public:
  struct Hooks {
    // Runs a main-window command as a click does.
    std::function<void(WindowCommand, uint32_t)> runCommand;
    // Shows what a phone did in the status bar for a few seconds.
    std::function<void(const std::string&)> notice;
    // A phone has paired.
    std::function<void()> paired;
  };

  RemoteLink(App& app, Hooks hooks);
  ~RemoteLink();

  // Starts, moves or stops the remote as the settings say. An empty text, or
  // why it could not start (it is then switched off in the settings).
  QString apply();
  // Stops it for good (the end of the run).
  void stop();

  // The server while the remote runs, else null.
  remote::RemoteServer* server() const { return server_.get(); }
  // Something a phone shows may have changed (see EngineBridge::changed).
  void changed(bool force, bool ratings = false);

private:
  App& app_;
  Hooks hooks_;
  std::unique_ptr<remote::EngineBridge> bridge_;
  std::unique_ptr<remote::RemoteServer> server_;
};

}  // namespace plinka::gui
