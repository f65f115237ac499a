// The household remote: a small HTTP and WebSocket server inside the desktop
// player, on the GUI thread's event loop.
//
// It serves the remote's page, answers the page's requests through a
// RemoteEngine, and pushes the player's state to every page that holds a live
// connection. Only phones paired through the pairing token or code are
// served; every request passes, in this order: the peer address (household
// addresses only; others are closed at once), the size caps (header block
// 8 KB, body 4 KB: 413 before the body is read), the Host header (this
// machine's address or localhost, and this port: else 403), the Origin header
// when present (http:// and the Host: else 403), the attempt limit (429) and
// the session cookie (401).
#pragma once

#include "remote/attempt_limit.h"
#include "remote/remote_engine.h"
#include "remote/request_gate.h"
#include "remote/secrets.h"
#include "remote/sessions.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QTcpSocket;
class QWebSocket;
class QHttpServerRequest;

namespace plinka::remote {

class HttpFront;
class Listener;

// What the server tells its owner about, for a notice.
enum class RemoteEvent {
  Paired,   // a phone was paired (the pairing is spent)
  Refused,  // a request was refused (detail: the peer and the reason)
};

class RemoteServer : public QObject {
  Q_OBJECT
public:
  static constexpr int kMostMessageBytes = 1024;

  explicit RemoteServer(RemoteEngine& engine, QObject* parent = nullptr);
  ~RemoteServer() override;

  // Starts listening on `port` (0: any free port, for tests) on every
  // address, with the sessions of `dataFolder`. False with errorText() set
  // when it cannot, e.g. "Port 48620 is already in use."; a running server
  // is stopped first.
  bool start(quint16 port, const std::string& dataFolder);
  // Closes the listening socket and every connection: no port stays open.
  void stop();
  bool isRunning() const;
  // The port listened on; 0 when stopped.
  quint16 port() const;
  const QString& errorText() const { return error_; }

  // Makes a fresh pairing (voiding the one before). The address for the QR
  // code: http://<this machine's first private IPv4 address, else
  // 127.0.0.1>:<port>/pair?t=<token>; and the six-digit code. Both are
  // empty while there is no live pairing (none made, used, or lapsed after
  // five minutes).
  void newPairing();
  QString pairingAddress() const;
  QString pairingCode() const;

  // Revokes every paired phone and closes their live connections. False
  // when the sessions file could not be rewritten (it is then removed).
  bool forgetAllPhones();
  // Phones paired, and pages connected live now.
  int phoneCount() const;
  int liveCount() const;

  // Something the page shows has changed: the snapshot is pushed to every
  // live page, once per event-loop turn however often this is called.
  void stateChanged();

  // Told of pairings and refusals; optional.
  using Hook = std::function<void(RemoteEvent event, const QString& detail)>;
  void setHook(Hook hook) { hook_ = std::move(hook); }
  // For tests, before start(): the clock of pairing lifetimes and the
  // attempt limit, and how long an idle HTTP connection is kept open.
  void setClock(Clock clock);
  void setIdleTimeoutMs(int ms) { idleMs_ = ms; }

private:
  friend class HttpFront;

  bool handle(const QHttpServerRequest& request, QTcpSocket* socket);
  int checkUpgrade(QTcpSocket& socket, const RequestHead& head);
  void takeWebSockets();
  // Answers a search once the engine has it.
  void search(const std::string& query, QTcpSocket* socket);
  void pushState();
  void closeLive();
  void report(RemoteEvent event, const QString& detail);

  // Checks shared by requests and upgrades: 0 when they pass, else the status.
  int checkHostAndOrigin(const QByteArray& host, const QByteArray& origin);
  bool hasValidSession(const QByteArray& cookieHeader, bool& presented) const;
  QList<QHostAddress> ownAddresses();

  RemoteEngine& engine_;
  Clock clock_;
  Sessions sessions_;
  AttemptLimit attempts_;
  std::unique_ptr<HttpFront> front_;
  Listener* listener_ = nullptr;  // owned by front_ while running
  std::vector<std::unique_ptr<QWebSocket>> live_;
  QList<QHostAddress> own_;
  int64_t ownReadAt_ = 0;
  bool pushPending_ = false;
  int idleMs_ = 30'000;
  QString error_;
  Hook hook_;
};

}  // namespace plinka::remote
