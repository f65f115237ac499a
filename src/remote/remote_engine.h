// What the remote's server asks of the player: the state the page shows, the
// actions a phone may take, the search and the cover pictures. The desktop
// program implements it over its App; the server never reaches past it.
#pragma once

#include <QByteArray>
#include <QJsonObject>

#include <string>

namespace plinka::remote {

// The answer to an action: an HTTP status (200, 400, 404 or 409) and the JSON
// text sent back.
struct ActionReply {
  int status = 200;
  std::string json = "{\"ok\":true}";
};

// Every call is made on the GUI thread.
class RemoteEngine {
public:
  virtual ~RemoteEngine() = default;
  // The whole state the page shows, as one JSON object text.
  virtual std::string snapshotJson() = 0;
  // Runs an action; `name` is the route's last part, `body` the request's
  // JSON object.
  virtual ActionReply act(const std::string& name, const QJsonObject& body) = 0;
  // Search: JSON {"songs":[...]} for the query text.
  virtual std::string searchJson(const std::string& query) = 0;
  // The cover picture of a song in the table, encoded (JPEG or PNG) with its
  // MIME type; false when the file is not a song of the table or it has no
  // picture (the server answers 404).
  virtual bool cover(const std::string& songFile, QByteArray& bytes, std::string& mimeType) = 0;
};

}  // namespace plinka::remote
