#include "remote/remote_server.h"

#include "remote/listener.h"
#include "remote/peer_address.h"

#include <QAbstractHttpServer>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QNetworkRequest>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>

#include <algorithm>
#include <set>

// The page's files are compiled into this static library; nothing refers to
// their registration, so the linker would leave it out unless it is called.
static void initRemoteResources() { Q_INIT_RESOURCE(remote); }

namespace plinka::remote {

// Set on a connection once an answer has been written on it.
constexpr const char* kAnsweredProperty = "plinkaAnswered";

// Qt's HTTP server, with every parsed request handed to the RemoteServer. A
// WebSocket upgrade comes to handleRequest too: true hands the connection to
// Qt's WebSocket server, false refuses it.
class HttpFront : public QAbstractHttpServer {
public:
  explicit HttpFront(RemoteServer& server) : server_(server) {}
  static QHttpServerResponder responder(const QHttpServerRequest& request, QTcpSocket* socket) {
    return makeResponder(request, socket);
  }

protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
    return server_.handle(request, socket);
  }
  // Reached only for a WebSocket upgrade that handleRequest refused (every
  // other request it answers itself): the refusal is written already.
  void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override {
    if (socket->property(kAnsweredProperty).toBool()) {
      socket->disconnectFromHost();
      return;
    }
    QHttpServerResponder r = makeResponder(request, socket);
    r.writeStatusLine(QHttpServerResponder::StatusCode::NotFound);
    r.writeHeader("Content-Length", "0");
    r.writeBody(QByteArray());
  }

private:
  RemoteServer& server_;
};

namespace {

constexpr const char* kCookieName = "plinka_session";
constexpr int64_t kOwnAddressesRefreshMs = 5000;

// The actions the page may ask for; any other name under /api/ is unknown.
const std::set<QString> kActions = {"play-pause", "skip",      "restart", "last-song", "rate", "remove",
                                    "play-now",   "play-next", "state",   "user",      "mode"};

// The page's own files, by the path they are asked for under.
struct PageFile {
  const char* path;
  const char* resource;
  const char* type;
};
const PageFile kPageFiles[] = {
    {"/", ":/remote/index.html", "text/html; charset=utf-8"},
    {"/remote.js", ":/remote/remote.js", "text/javascript; charset=utf-8"},
    {"/remote.css", ":/remote/remote.css", "text/css; charset=utf-8"},
    {"/help.html", ":/remote/help.html", "text/html; charset=utf-8"},
};

QByteArray resource(const char* name) {
  QFile file(QString::fromLatin1(name));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray errorJson(const char* text) {
  return QJsonDocument(QJsonObject{{"error", QString::fromUtf8(text)}}).toJson(QJsonDocument::Compact);
}

// The session token the Cookie header carries, if any.
QByteArray sessionCookie(const QByteArray& header, bool& presented) {
  presented = false;
  for (const QByteArray& part : header.split(';')) {
    const QByteArray item = part.trimmed();
    const qsizetype eq = item.indexOf('=');
    if (eq > 0 && item.left(eq) == kCookieName) {
      presented = true;
      return item.mid(eq + 1);
    }
  }
  return {};
}

QByteArray setCookie(const std::string& token) {
  return QByteArray(kCookieName) + "=" + QByteArray::fromStdString(token) +
         "; HttpOnly; SameSite=Strict; Path=/; Max-Age=31536000";
}

// One answer: status, type, body and any further headers. Every answer says
// not to keep it, not to guess its type and not to show it in a frame.
void answer(const QHttpServerRequest& request, QTcpSocket* socket, int status, const QByteArray& type,
            const QByteArray& body, const QList<QPair<QByteArray, QByteArray>>& extra = {}) {
  socket->setProperty(kAnsweredProperty, true);
  QHttpServerResponder responder = HttpFront::responder(request, socket);
  responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(status));
  if (!type.isEmpty())
    responder.writeHeader("Content-Type", type);
  responder.writeHeader("Content-Length", QByteArray::number(body.size()));
  responder.writeHeader("Cache-Control", "no-store");
  responder.writeHeader("X-Content-Type-Options", "nosniff");
  responder.writeHeader("X-Frame-Options", "DENY");
  responder.writeHeader("Referrer-Policy", "no-referrer");
  for (const auto& [name, value] : extra)
    responder.writeHeader(name, value);
  responder.writeBody(body);
}

// An answer the engine gives later (a search waits for the song table):
// written straight on the connection, with answer()'s headers, unless the
// phone has gone meanwhile.
void answerLater(const QPointer<QTcpSocket>& socket, int status, const QByteArray& type, const QByteArray& body) {
  if (!socket || socket->state() != QAbstractSocket::ConnectedState)
    return;
  socket->setProperty(kAnsweredProperty, true);
  QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Not Found") + "\r\n";
  if (!type.isEmpty())
    out += "Content-Type: " + type + "\r\n";
  out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
  out += "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nX-Frame-Options: DENY\r\n"
         "Referrer-Policy: no-referrer\r\n\r\n";
  out += body;
  socket->write(out);
}

}  // namespace

RemoteServer::RemoteServer(RemoteEngine& engine, QObject* parent)
    : QObject(parent), engine_(engine), clock_(steadyClock()), sessions_(clock_), attempts_(clock_) {
  initRemoteResources();
}

RemoteServer::~RemoteServer() { stop(); }

void RemoteServer::setClock(Clock clock) {
  clock_ = clock;
  sessions_ = Sessions(clock);
  attempts_ = AttemptLimit(clock);
}

bool RemoteServer::start(quint16 port, const std::string& dataFolder) {
  stop();
  error_.clear();
  sessions_.load(dataFolder);
  attempts_.clear();
  front_ = std::make_unique<HttpFront>(*this);
  auto* listener = new Listener(
      front_.get(), [this](QTcpSocket& socket, const RequestHead& head) { return checkUpgrade(socket, head); });
  listener->setIdleTimeoutMs(idleMs_);
  if (!listener->listen(QHostAddress::Any, port)) {
    error_ = listener->serverError() == QAbstractSocket::AddressInUseError
                 ? QStringLiteral("Port %1 is already in use.").arg(port)
                 : QStringLiteral("The remote cannot listen on port %1: %2").arg(port).arg(listener->errorString());
    delete listener;
    front_.reset();
    return false;
  }
  listener_ = listener;
  front_->bind(listener);  // the front now owns it
  connect(front_.get(), &QAbstractHttpServer::newWebSocketConnection, this, &RemoteServer::takeWebSockets);
  return true;
}

void RemoteServer::closeLive() {
  // Taken out of live_ first and cut from this object, so that a socket's
  // own disconnected signal, sent while it is destroyed, finds nothing of
  // ours to change.
  std::vector<std::unique_ptr<QWebSocket>> closing;
  closing.swap(live_);
  for (const auto& socket : closing) {
    QObject::disconnect(socket.get(), nullptr, this, nullptr);
    socket->close(QWebSocketProtocol::CloseCodeGoingAway);
  }
}

void RemoteServer::stop() {
  closeLive();
  if (listener_) {
    listener_->close();
    listener_->closeAll();
    listener_ = nullptr;
  }
  front_.reset();
  pushPending_ = false;
}

bool RemoteServer::isRunning() const { return listener_ != nullptr && listener_->isListening(); }

quint16 RemoteServer::port() const { return isRunning() ? listener_->serverPort() : 0; }

void RemoteServer::newPairing() { sessions_.newPairing(); }

QString RemoteServer::pairingAddress() const {
  const std::string token = sessions_.pairingToken();
  if (token.empty() || !isRunning())
    return {};
  // A private network address first, a link-local one (a network without a
  // router handing out addresses) else, this machine itself last.
  QString host, linkLocal;
  for (const QHostAddress& a : QNetworkInterface::allAddresses()) {
    if (a.protocol() != QAbstractSocket::IPv4Protocol || a.isLoopback() || !isHouseholdAddress(a))
      continue;
    if (a.isLinkLocal()) {
      if (linkLocal.isEmpty())
        linkLocal = a.toString();
    } else if (host.isEmpty()) {
      host = a.toString();
    }
  }
  if (host.isEmpty())
    host = linkLocal.isEmpty() ? QStringLiteral("127.0.0.1") : linkLocal;
  return QStringLiteral("http://%1:%2/pair?t=%3").arg(host).arg(port()).arg(QString::fromStdString(token));
}

QString RemoteServer::pairingCode() const { return QString::fromStdString(sessions_.pairingCode()); }

bool RemoteServer::forgetAllPhones() {
  closeLive();
  return sessions_.forgetAll();
}

int RemoteServer::phoneCount() const { return static_cast<int>(sessions_.count()); }

int RemoteServer::liveCount() const { return static_cast<int>(live_.size()); }

void RemoteServer::stateChanged() {
  if (pushPending_ || live_.empty())
    return;
  pushPending_ = true;
  QTimer::singleShot(0, this, &RemoteServer::pushState);
}

void RemoteServer::pushState() {
  if (!pushPending_)
    return;
  pushPending_ = false;
  if (live_.empty())
    return;
  const QString snapshot = QString::fromStdString(engine_.snapshotJson());
  for (const auto& socket : live_)
    socket->sendTextMessage(snapshot);
}

void RemoteServer::report(RemoteEvent event, const QString& detail) {
  if (hook_)
    hook_(event, detail);
}

QList<QHostAddress> RemoteServer::ownAddresses() {
  const int64_t now = clock_();
  if (own_.isEmpty() || now - ownReadAt_ >= kOwnAddressesRefreshMs) {
    own_ = QNetworkInterface::allAddresses();
    ownReadAt_ = now;
  }
  return own_;
}

int RemoteServer::checkHostAndOrigin(const QByteArray& host, const QByteArray& origin) {
  const quint16 listening = port();
  if (!hostIsThisMachine(host, listening, ownAddresses())) {
    // The machine's addresses may have changed since they were read.
    own_.clear();
    if (!hostIsThisMachine(host, listening, ownAddresses()))
      return 403;
  }
  if (!origin.isEmpty() && origin.compare(QByteArray("http://") + host.trimmed(), Qt::CaseInsensitive) != 0)
    return 403;
  return 0;
}

bool RemoteServer::hasValidSession(const QByteArray& cookieHeader, bool& presented) const {
  const QByteArray token = sessionCookie(cookieHeader, presented);
  return presented && sessions_.isValid(token.toStdString());
}

int RemoteServer::checkUpgrade(QTcpSocket& socket, const RequestHead& head) {
  if (!head.isUpgrade())
    return 0;
  // A WebSocket is handed to Qt's WebSocket server as soon as its header
  // block is parsed, with no request of ours in between: it is checked
  // here, and a refused one is answered and closed before the handshake.
  const qsizetype query = head.target.indexOf('?');
  const QByteArray path = query < 0 ? head.target : head.target.left(query);
  if (path != "/live" || head.method != "GET")
    return 404;
  if (const int status = checkHostAndOrigin(head.value("host"), head.value("origin")))
    return status;
  const std::string peer = peerKey(socket.peerAddress());
  if (attempts_.isShutOut(peer))
    return 429;
  bool presented = false;
  if (!hasValidSession(head.value("cookie"), presented)) {
    if (presented)
      attempts_.fail(peer);
    report(RemoteEvent::Refused,
           QStringLiteral("%1: a live connection without a valid session").arg(QString::fromStdString(peer)));
    return 401;
  }
  return 0;
}

void RemoteServer::takeWebSockets() {
  while (front_ && front_->hasPendingWebSocketConnections()) {
    std::unique_ptr<QWebSocket> socket = front_->nextPendingWebSocketConnection();
    if (!socket)
      break;
    // Checked again on the handshake Qt accepted; the gate has already
    // refused anything that fails here, so this only catches a slip.
    const QNetworkRequest handshake = socket->request();
    bool presented = false;
    const bool allowed = isHouseholdAddress(socket->peerAddress()) &&
                         checkHostAndOrigin(handshake.rawHeader("Host"), handshake.rawHeader("Origin")) == 0 &&
                         hasValidSession(handshake.rawHeader("Cookie"), presented);
    if (!allowed) {
      socket->abort();
      continue;
    }
    QWebSocket* s = socket.get();
    s->setMaxAllowedIncomingFrameSize(kMostMessageBytes);
    s->setMaxAllowedIncomingMessageSize(kMostMessageBytes);
    // The page sends nothing the server needs; anything it sends is ignored,
    // and a message over the cap ends the connection.
    const auto tooLarge = [s](qsizetype size) {
      if (size > kMostMessageBytes)
        s->close(QWebSocketProtocol::CloseCodeTooMuchData);
    };
    connect(s, &QWebSocket::textMessageReceived, s, [tooLarge](const QString& m) { tooLarge(m.toUtf8().size()); });
    connect(s, &QWebSocket::binaryMessageReceived, s, [tooLarge](const QByteArray& m) { tooLarge(m.size()); });
    connect(s, &QWebSocket::disconnected, this, [this, s] {
      const auto it = std::find_if(live_.begin(), live_.end(), [s](const auto& p) { return p.get() == s; });
      if (it != live_.end()) {
        it->release()->deleteLater();
        live_.erase(it);
      }
    });
    s->sendTextMessage(QString::fromStdString(engine_.snapshotJson()));
    live_.push_back(std::move(socket));
  }
}

bool RemoteServer::handle(const QHttpServerRequest& request, QTcpSocket* socket) {
  const QString peerText = request.remoteAddress().toString();
  // An upgrade is refused by answering and returning false; true would hand
  // the connection to the WebSocket server all the same.
  const bool upgrade = !request.value("upgrade").isEmpty();
  const auto refuse = [&](int status, const QByteArray& type, const QByteArray& body, const char* why) {
    report(RemoteEvent::Refused, QStringLiteral("%1: %2").arg(peerText, QString::fromUtf8(why)));
    answer(request, socket, status, type, body);
    return !upgrade;
  };
  if (!isHouseholdAddress(request.remoteAddress()))
    return refuse(403, "application/json", errorJson("Not from the home network."), "not from the home network");
  if (checkHostAndOrigin(request.value("host"), request.value("origin")) != 0)
    return refuse(403, "application/json", errorJson("Not this player's address."), "foreign Host or Origin");
  // Qt's parser has read the body by now; the gate refused any over the cap
  // before, so this only guards against a slip between the two readers.
  if (request.body().size() > RequestGate::kMostBodyBytes)
    return refuse(413, "application/json", errorJson("Too large."), "body too large");
  const std::string peer = peerKey(request.remoteAddress());
  if (attempts_.isShutOut(peer))
    return refuse(429, "application/json", errorJson("Too many failed attempts: try again in a minute."),
                  "too many failed attempts");

  const QString path = request.url().path();
  const auto method = request.method();
  if (upgrade) {
    // Checked by the gate before Qt parsed it; checked again here, and in
    // takeWebSockets on the handshake itself.
    bool presented = false;
    if (path != "/live" || method != QHttpServerRequest::Method::Get)
      return refuse(404, "application/json", errorJson("Not found."), "an upgrade elsewhere than /live");
    if (!hasValidSession(request.value("cookie"), presented))
      return refuse(401, "application/json", errorJson("This phone is not paired."), "no valid session");
    return true;
  }
  const bool isGet = method == QHttpServerRequest::Method::Get;
  const bool isPost = method == QHttpServerRequest::Method::Post;
  const QByteArray pairPage = resource(":/remote/pair.html");

  if (path == "/pair" && isGet) {
    const std::string token = request.query().queryItemValue("t").toStdString();
    std::string session;
    const Sessions::Pairing result =
        token.empty() ? Sessions::Pairing::Refused : sessions_.pairWithToken(token, session);
    if (result == Sessions::Pairing::NotStored)
      return refuse(500, "text/plain; charset=utf-8", "The player could not store the pairing.",
                    "the sessions file could not be written");
    if (result != Sessions::Pairing::Paired) {
      if (!token.empty())
        attempts_.fail(peer);
      return refuse(401, "text/html; charset=utf-8", pairPage, "a wrong or spent pairing token");
    }
    report(RemoteEvent::Paired, peerText);
    answer(request, socket, 303, {}, {}, {{"Location", "/"}, {"Set-Cookie", setCookie(session)}});
    return true;
  }
  if (path == "/pair" && isPost) {
    const QJsonObject body = QJsonDocument::fromJson(request.body()).object();
    const std::string code = body.value("code").toString().trimmed().toStdString();
    std::string session;
    const Sessions::Pairing result = code.empty() ? Sessions::Pairing::Refused : sessions_.pairWithCode(code, session);
    if (result == Sessions::Pairing::NotStored)
      return refuse(500, "application/json", errorJson("The player could not store the pairing."),
                    "the sessions file could not be written");
    if (result != Sessions::Pairing::Paired) {
      attempts_.fail(peer);
      return refuse(401, "application/json", errorJson("That code is wrong or has run out."), "a wrong pairing code");
    }
    report(RemoteEvent::Paired, peerText);
    answer(request, socket, 200, "application/json", R"({"ok":true})", {{"Set-Cookie", setCookie(session)}});
    return true;
  }

  bool presented = false;
  if (!hasValidSession(request.value("cookie"), presented)) {
    if (presented)
      attempts_.fail(peer);
    if (path.startsWith("/api/"))
      return refuse(401, "application/json", errorJson("This phone is not paired."), "no valid session");
    return refuse(401, "text/html; charset=utf-8", pairPage, "no valid session");
  }

  if (isGet) {
    for (const PageFile& file : kPageFiles) {
      if (path == QLatin1String(file.path)) {
        answer(request, socket, 200, file.type, resource(file.resource));
        return true;
      }
    }
    if (path == "/api/state") {
      answer(request, socket, 200, "application/json", QByteArray::fromStdString(engine_.snapshotJson()));
      return true;
    }
    if (path == "/api/search") {
      search(request.query().queryItemValue("q", QUrl::FullyDecoded).toStdString(), socket);
      return true;
    }
    if (path == "/cover") {
      const std::string file = request.query().queryItemValue("file", QUrl::FullyDecoded).toStdString();
      if (file.empty()) {
        answer(request, socket, 404, "application/json", errorJson("No such cover."));
        return true;
      }
      const QPointer<QTcpSocket> phone(socket);
      engine_.cover(file, [phone](bool found, QByteArray bytes, std::string type) {
        if (found)
          answerLater(phone, 200, QByteArray::fromStdString(type), bytes);
        else
          answerLater(phone, 404, "application/json", errorJson("No such cover."));
      });
      return true;
    }
    if (path == "/live") {
      answer(request, socket, 426, "application/json", errorJson("A WebSocket is needed here."),
             {{"Upgrade", "websocket"}});
      return true;
    }
  }
  if (isPost && path.startsWith("/api/")) {
    const QString name = path.mid(5);
    const QJsonDocument document = QJsonDocument::fromJson(request.body());
    const bool known = kActions.count(name) != 0 || name == "search";
    if (!known) {
      answer(request, socket, 404, "application/json", errorJson("No such action."));
      return true;
    }
    if (!document.isObject()) {
      answer(request, socket, 400, "application/json", errorJson("The body must be a JSON object."));
      return true;
    }
    if (name == "search") {
      search(document.object().value("q").toString().toStdString(), socket);
      return true;
    }
    const ActionReply reply = engine_.act(name.toStdString(), document.object());
    answer(request, socket, reply.status, "application/json", QByteArray::fromStdString(reply.json));
    return true;
  }
  answer(request, socket, 404, "application/json", errorJson("Not found."));
  return true;
}

void RemoteServer::search(const std::string& query, QTcpSocket* socket) {
  const QPointer<QTcpSocket> phone(socket);
  engine_.search(query, [phone](std::string json) {
    answerLater(phone, 200, "application/json", QByteArray::fromStdString(json));
  });
}

}  // namespace plinka::remote
