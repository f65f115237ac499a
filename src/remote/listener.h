// The remote's listening socket. Each connection is looked at before a byte
// of it is read: a peer outside the household's addresses, or one past the
// cap on open connections, is closed at once. A connection let in gets a
// RequestGate that reads ahead of the HTTP parser, so that a request over a
// size cap is answered (413 and the like) and the connection closed before
// its body is taken in.
#pragma once

#include "remote/request_gate.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <vector>

namespace plinka::remote {

class Listener : public QTcpServer {
public:
  static constexpr int kMostConnections = 64;

  // Decides on a completed header block that the gate saw; returns 0 to let
  // it through, else the status the connection is refused with.
  using HeadCheck = std::function<int(QTcpSocket& socket, const RequestHead& head)>;
  // `parser` is the object that reads the connections after the gate (the
  // HTTP server); a refused connection is cut from it before it reads on.
  Listener(QObject* parser, HeadCheck check, QObject* parent = nullptr);

  // Connections open now, HTTP and WebSocket alike.
  int openConnections();
  // An HTTP connection that sends nothing for this long is closed, so that
  // idle keep-alive connections do not hold the places of the cap; a
  // WebSocket is left open however quiet it is.
  void setIdleTimeoutMs(int ms) { idleMs_ = ms; }
  // Closes every connection this listener let in.
  void closeAll();

  // Answers `status` with an empty body and closes the connection, with
  // nothing more read from it.
  static void refuse(QTcpSocket& socket, int status, QObject* parser);

protected:
  void incomingConnection(qintptr descriptor) override;

private:
  void prune();

  QObject* parser_;
  HeadCheck check_;
  int idleMs_ = 30'000;
  std::vector<QPointer<QTcpSocket>> sockets_;
};

}  // namespace plinka::remote
