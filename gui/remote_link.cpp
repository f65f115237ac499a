#include "gui/remote_link.h"

#include "app/app.h"
#include "remote/engine_bridge.h"
#include "remote/remote_server.h"

#include <mutex>

namespace plinka::gui {

RemoteLink::RemoteLink(App& app, Hooks hooks) : app_(app), hooks_(std::move(hooks)) {}

RemoteLink::~RemoteLink() { stop(); }

QString RemoteLink::apply() {
  const SettingsRecord& s = app_.settings;
  if (s.remote == 0) {
    stop();
    return {};
  }
  const quint16 port = static_cast<quint16>(remotePortOf(s.remotePort));
  if (server_ && server_->isRunning() && server_->port() == port)
    return {};
  if (!bridge_) {
    remote::BridgeHooks bridgeHooks;
    bridgeHooks.runCommand = hooks_.runCommand;
    bridgeHooks.notice = hooks_.notice;
    bridgeHooks.push = [this] {
      if (server_)
        server_->stateChanged();
    };
    bridge_ = std::make_unique<remote::EngineBridge>(app_, std::move(bridgeHooks));
  }
  if (!server_) {
    server_ = std::make_unique<remote::RemoteServer>(*bridge_);
    server_->setHook([this](remote::RemoteEvent event, const QString&) {
      if (event == remote::RemoteEvent::Paired && hooks_.paired)
        hooks_.paired();
    });
  }
  if (server_->start(port, app_.folders.data))
    return {};
  const QString why = server_->errorText();
  stop();
  {
    // Off, as the user will find it in Options.
    const std::lock_guard<std::mutex> hold(app_.shared.imageLock);
    app_.settings.remote = 0;
  }
  return why;
}

void RemoteLink::stop() {
  if (server_)
    server_->stop();
  server_.reset();
  bridge_.reset();
}

void RemoteLink::changed(bool force, bool ratings) {
  if (bridge_ && server_)
    bridge_->changed(force, ratings);
}

}  // namespace plinka::gui
