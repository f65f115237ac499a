// What the remote's server asks of the player: the state its page shows, the
// actions a phone may take, a search and a song's cover. The server calls
// these on the thread its event loop runs on (the GUI thread); what waits for
// the song table answers later, through the callback it is given.
#pragma once

#include <QByteArray>
#include <QJsonObject>

#include <functional>
#include <string>

namespace plinka::remote {

// An action's answer: the HTTP status (200, 400, 404, 409) and its JSON text.
struct ActionReply {
  int status = 200;
  std::string json = "{\"ok\":true}";
};

// A search's answer: the JSON text {"songs": [...]}.
using SearchDone = std::function<void(std::string json)>;
// A cover's answer: found, and then the encoded picture and its MIME type.
using CoverDone = std::function<void(bool found, QByteArray bytes, std::string mimeType)>;

class RemoteEngine {
public:
  virtual ~RemoteEngine() = default;
  // The whole state the page shows, as one JSON object text.
  virtual std::string snapshotJson() = 0;
  // Runs the action `name` (the route's last part) with its JSON body.
  virtual ActionReply act(const std::string& name, const QJsonObject& body) = 0;
  // Searches the song table for `query`; `done` is called later on the
  // calling thread (never from inside this call's own stack frame is not
  // promised: an empty query may answer at once).
  virtual void search(const std::string& query, SearchDone done) = 0;
  // The cover picture of a song of the table; `done(false, ...)` when the
  // file is not a song of the table or has no picture. Called back on the
  // calling thread.
  virtual void cover(const std::string& songFile, CoverDone done) = 0;
};

}  // namespace plinka::remote
