#include "remote/listener.h"

#include "remote/peer_address.h"

#include <algorithm>
#include <memory>

namespace plinka::remote {

namespace {

const char* reasonOf(int status) {
  switch (status) {
  case 400:
    return "Bad Request";
  case 401:
    return "Unauthorized";
  case 403:
    return "Forbidden";
  case 411:
    return "Length Required";
  case 413:
    return "Payload Too Large";
  case 429:
    return "Too Many Requests";
  default:
    return "Error";
  }
}

}  // namespace

Listener::Listener(QObject* parser, HeadCheck check, QObject* parent)
    : QTcpServer(parent), parser_(parser), check_(std::move(check)) {}

void Listener::prune() {
  std::erase_if(sockets_, [](const QPointer<QTcpSocket>& s) {
    return s.isNull() || s->state() == QAbstractSocket::UnconnectedState;
  });
}

int Listener::openConnections() {
  prune();
  return static_cast<int>(sockets_.size());
}

void Listener::closeAll() {
  const auto sockets = sockets_;
  for (const QPointer<QTcpSocket>& s : sockets)
    if (s)
      s->abort();
  sockets_.clear();
}

void Listener::refuse(QTcpSocket& socket, int status, QObject* parser) {
  // Cut from the parser first: it runs after the gate on this same signal
  // and must not take in what is already buffered.
  if (parser)
    QObject::disconnect(&socket, &QTcpSocket::readyRead, parser, nullptr);
  QObject::disconnect(&socket, &QTcpSocket::readyRead, nullptr, nullptr);
  socket.read(socket.bytesAvailable());
  const QByteArray answer = QByteArray("HTTP/1.1 ") + QByteArray::number(status) + " " + reasonOf(status) +
                            "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  socket.write(answer);
  socket.disconnectFromHost();
}

void Listener::incomingConnection(qintptr descriptor) {
  auto socket = std::make_unique<QTcpSocket>();
  if (!socket->setSocketDescriptor(descriptor))
    return;
  if (!isHouseholdAddress(socket->peerAddress()) || openConnections() >= kMostConnections) {
    socket->abort();
    return;
  }
  QTcpSocket* s = socket.release();
  // Connected before the parser's own handler (which the HTTP server adds
  // when it takes the pending connection), so the gate sees each chunk first.
  auto gate = std::make_shared<RequestGate>();
  auto* idle = new QTimer(s);
  idle->setSingleShot(true);
  idle->setInterval(idleMs_);
  connect(idle, &QTimer::timeout, s, [s, gate] {
    if (!gate->upgraded())
      s->disconnectFromHost();
  });
  idle->start();
  connect(s, &QTcpSocket::readyRead, this, [this, s, gate, idle] {
    idle->start();
    const QByteArray fresh = s->peek(s->bytesAvailable());
    std::vector<RequestHead> heads;
    RequestGate::Verdict verdict = gate->feed(fresh.constData(), fresh.size(), heads);
    int status = 0;
    switch (verdict) {
    case RequestGate::Verdict::Pass:
      break;
    case RequestGate::Verdict::TooLarge:
      status = 413;
      break;
    case RequestGate::Verdict::LengthRequired:
      status = 411;
      break;
    case RequestGate::Verdict::BadRequest:
      status = 400;
      break;
    }
    for (const RequestHead& head : heads) {
      if (status != 0)
        break;
      status = check_(*s, head);
    }
    if (status != 0)
      refuse(*s, status, parser_);
  });
  sockets_.emplace_back(s);
  addPendingConnection(s);
}

}  // namespace plinka::remote
