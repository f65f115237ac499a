// The remote's server over real sockets on 127.0.0.1: every route refused
// without a session, foreign Host and Origin refused, the size caps enforced
// before the body is read, pairing once, the attempt limit, revocation, the
// live push, the connection cap and idle close, and no port left open once
// stopped.
#include "remote/remote_fixture.h"

#include <QNetworkRequest>
#include <QTcpSocket>
#include <QWebSocket>

#include <gtest/gtest.h>

namespace plinka::remote::test {
namespace {

// A live connection to /live, with what it received.
struct LiveClient {
  explicit LiveClient(const QString& origin = {}) : socket(origin) {
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString& m) { messages << m; });
    QObject::connect(&socket, &QWebSocket::binaryMessageReceived, [this](const QByteArray& m) { binary += m.size(); });
    QObject::connect(&socket, &QWebSocket::disconnected, [this] { closed = true; });
  }
  void open(quint16 port, const QByteArray& cookie, const QByteArray& host = {}) {
    QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1/live").arg(port)));
    if (!cookie.isEmpty())
      request.setRawHeader("Cookie", cookie);
    if (!host.isEmpty())
      request.setRawHeader("Host", host);
    socket.open(request);
  }
  QWebSocket socket;
  QStringList messages;
  int binary = 0;
  bool closed = false;
};

QByteArray originOf(quint16 port) { return "Origin: http://127.0.0.1:" + QByteArray::number(port) + "\r\n"; }

TEST_F(ServerTest, EveryRouteWithoutAValidSessionIsRefused) {
  const QByteArray wrong = "plinka_session=" + QByteArray(64, 'a');
  const struct {
    QByteArray method, target, body;
  } routes[] = {
      {"GET", "/", {}},
      {"GET", "/remote.js", {}},
      {"GET", "/remote.css", {}},
      {"GET", "/help.html", {}},
      {"GET", "/api/state", {}},
      {"GET", "/api/search?q=a", {}},
      {"POST", "/api/skip", "{}"},
      {"POST", "/api/rate", R"({"user":1,"rating":7,"file":"/music/a.mp3"})"},
      {"POST", "/api/no-such-action", "{}"},
      {"GET", "/cover?file=%2Fmusic%2Fa%20b%2Bc.mp3", {}},
      {"GET", "/live", {}},
      {"GET", "/no/such/page", {}},
      {"GET", "/../../etc/passwd", {}},
  };
  for (const auto& route : routes) {
    for (const QByteArray& cookie : {QByteArray(), wrong, QByteArray("plinka_session=short"), QByteArray("other=1")}) {
      now_ += 61'000;  // kept clear of the attempt limit
      const Reply reply = send(route.method, route.target, cookie, route.body);
      EXPECT_EQ(reply.status, 401) << route.method.constData() << " " << route.target.constData() << " "
                                   << cookie.constData();
    }
  }
  // The page without a session is the pairing form.
  EXPECT_NE(send("GET", "/", {}).body.indexOf("id=\"code\""), -1);
  EXPECT_TRUE(engine_.actions.empty());
  // With the session the same routes are served.
  EXPECT_EQ(send("GET", "/", cookie_).status, 200);
  EXPECT_EQ(send("GET", "/remote.js", cookie_).header("content-type"), "text/javascript; charset=utf-8");
  EXPECT_EQ(send("GET", "/api/state", cookie_).body, "{\"type\":\"state\",\"version\":1}");
  EXPECT_EQ(send("GET", "/api/search?q=blue%20sky", cookie_).body.indexOf("blue sky") > 0, true);
  EXPECT_EQ(send("POST", "/api/skip", cookie_, "{}").status, 200);
  EXPECT_EQ(send("POST", "/api/rate", cookie_, R"({"user":1,"rating":7,"file":"/music/b.mp3"})").status, 409);
  EXPECT_EQ(send("POST", "/api/no-such-action", cookie_, "{}").status, 404);
  EXPECT_EQ(send("POST", "/api/skip", cookie_, "[1]").status, 400);
  EXPECT_EQ(engine_.actions, (std::vector<std::string>{"skip", "rate"}));
  const Reply cover = send("GET", "/cover?file=%2Fmusic%2Fa%20b%2Bc.mp3", cookie_);
  EXPECT_EQ(cover.status, 200);
  EXPECT_EQ(cover.header("content-type"), "image/png");
  // A wrong cookie beside the right one does not spoil it.
  EXPECT_EQ(send("GET", "/api/state", "a=b; " + cookie_ + "; c=d").status, 200);
}

TEST_F(ServerTest, NothingButThePageAndKnownCoversIsServed) {
  const QByteArray targets[] = {
      "/../../etc/passwd",
      "/%2e%2e/%2e%2e/etc/passwd",
      "/cover/../remote.js",
      "/remote.js/..",
      "/index.html",
      "/pair.html",
      "/remote/index.html",
      "/cover?file=%2Fetc%2Fpasswd",
      "/cover?file=..%2F..%2Fetc%2Fpasswd",
      "/cover",
  };
  for (const QByteArray& target : targets)
    EXPECT_EQ(send("GET", target, cookie_).status, 404) << target.constData();
}

TEST_F(ServerTest, ForeignHostOrOriginIsRefused) {
  const QByteArray port = QByteArray::number(port_);
  const struct {
    QByteArray headers;
    int status;
  } cases[] = {
      {"Host: 127.0.0.1:" + port + "\r\n", 200},
      {"Host: localhost:" + port + "\r\n", 200},
      {"Host: 127.0.0.1:" + port + "\r\nOrigin: http://127.0.0.1:" + port + "\r\n", 200},
      {"Host: evil.example:" + port + "\r\n", 403},
      {"Host: 127.0.0.1:1\r\n", 403},
      {"Host: 8.8.8.8:" + port + "\r\n", 403},
      {"", 403},
      {"Host: 127.0.0.1:" + port + "\r\nOrigin: http://evil.example\r\n", 403},
      {"Host: 127.0.0.1:" + port + "\r\nOrigin: https://127.0.0.1:" + port + "\r\n", 403},
      {"Host: 127.0.0.1:" + port + "\r\nOrigin: null\r\n", 403},
  };
  for (const auto& c : cases) {
    const QByteArray raw = "GET /api/state HTTP/1.1\r\n" + c.headers + "Cookie: " + cookie_ + "\r\n\r\n";
    EXPECT_EQ(exchange(port_, raw).status, c.status) << c.headers.constData();
  }
  // A foreign Origin cannot act either.
  const QByteArray post = request("POST", "/api/skip", cookie_, "{}", "Origin: http://evil.example\r\n");
  EXPECT_EQ(exchange(port_, post).status, 403);
  EXPECT_TRUE(engine_.actions.empty());
}

TEST_F(ServerTest, OversizeRequestIsRefusedBeforeItsBodyIsRead) {
  const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(port_) + "\r\nCookie: " + cookie_ + "\r\n";
  const struct {
    const char* name;
    QByteArray raw;
    int status;
  } cases[] = {
      // A declared body of 100 KB of which only 1 KB is sent: the answer
      // comes at once, not after the rest.
      {"body over the cap",
       "POST /api/skip HTTP/1.1\r\n" + host + "Content-Length: 100000\r\n\r\n" + QByteArray(1000, '{'), 413},
      {"header block over the cap", "GET /api/state HTTP/1.1\r\n" + host + "X-Pad: " + QByteArray(9000, 'x'), 413},
      {"chunked body", "POST /api/skip HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n5\r\n{}{}{\r\n", 411},
  };
  for (const auto& c : cases) {
    const Reply reply = exchange(port_, c.raw, 2000);
    EXPECT_EQ(reply.status, c.status) << c.name;
    EXPECT_TRUE(reply.closed) << c.name;
  }
  EXPECT_TRUE(engine_.actions.empty());
  // A body at the cap is fine.
  const QByteArray full = "{\"pad\":\"" + QByteArray(4096 - 10, 'p') + "\"}";
  ASSERT_EQ(full.size(), 4096);
  EXPECT_EQ(send("POST", "/api/skip", cookie_, full).status, 200);
}

TEST_F(ServerTest, PairingTokenAndCodeWorkOnce) {
  server_->newPairing();
  const QString address = server_->pairingAddress();
  EXPECT_TRUE(address.startsWith("http://")) << address.toStdString();
  EXPECT_TRUE(address.contains(QStringLiteral(":%1/pair?t=").arg(port_)));
  const QByteArray token = address.mid(address.indexOf("t=") + 2).toLatin1();
  const Reply first = send("GET", "/pair?t=" + token, {});
  ASSERT_EQ(first.status, 303);
  EXPECT_EQ(first.header("location"), "/");
  const QByteArray setCookie = first.header("set-cookie");
  EXPECT_TRUE(setCookie.contains("; HttpOnly; SameSite=Strict; Path=/; Max-Age=31536000")) << setCookie.constData();
  EXPECT_FALSE(setCookie.contains("Secure"));
  const QByteArray phone = setCookie.left(setCookie.indexOf(';'));
  EXPECT_EQ(phone.size(), QByteArray("plinka_session=").size() + 64);
  EXPECT_EQ(send("GET", "/api/state", phone).status, 200);
  EXPECT_EQ(send("GET", "/pair?t=" + token, {}).status, 401);

  server_->newPairing();
  const QByteArray code = server_->pairingCode().toLatin1();
  ASSERT_EQ(code.size(), 6);
  const QByteArray body = "{\"code\":\"" + code + "\"}";
  const Reply typed = send("POST", "/pair", {}, body, originOf(port_));
  EXPECT_EQ(typed.status, 200);
  EXPECT_TRUE(typed.header("set-cookie").startsWith("plinka_session="));
  EXPECT_EQ(send("POST", "/pair", {}, body, originOf(port_)).status, 401);
  EXPECT_EQ(server_->phoneCount(), 3);
}

TEST_F(ServerTest, FailedAttemptsAreLimitedForAMinute) {
  const QByteArray wrong = "plinka_session=" + QByteArray(64, 'b');
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(send("GET", "/api/state", wrong).status, 401);
  EXPECT_EQ(send("POST", "/pair", {}, R"({"code":"999999x"})").status, 401);  // the fifth
  EXPECT_EQ(send("GET", "/api/state", wrong).status, 429);
  EXPECT_EQ(send("GET", "/api/state", cookie_).status, 429);  // the whole address, while it lasts
  now_ += 60'000;
  EXPECT_EQ(send("GET", "/api/state", cookie_).status, 200);
  // A request with no cookie at all is no attempt: a phone not yet paired
  // may load the pairing form as often as it likes.
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(send("GET", "/", {}).status, 401);
  EXPECT_EQ(send("GET", "/api/state", cookie_).status, 200);
}

TEST_F(ServerTest, TwentyWrongCodesVoidTheCode) {
  server_->newPairing();
  const QByteArray code = server_->pairingCode().toLatin1();
  const QByteArray wrong = code == "000000" ? "000001" : "000000";
  for (int i = 0; i < 20; ++i) {
    if (i > 0 && i % 4 == 0)
      now_ += 61'000;  // kept under the per-address limit, within the five minutes
    EXPECT_EQ(send("POST", "/pair", {}, "{\"code\":\"" + wrong + "\"}").status, 401);
  }
  EXPECT_EQ(send("POST", "/pair", {}, "{\"code\":\"" + code + "\"}").status, 401);
  EXPECT_EQ(server_->pairingCode(), "");
}

TEST_F(ServerTest, ForgettingAllPhonesRevokesEverySession) {
  LiveClient live;
  live.open(port_, cookie_);
  ASSERT_TRUE(processUntil([&] { return !live.messages.isEmpty(); }));
  EXPECT_EQ(server_->phoneCount(), 1);
  EXPECT_TRUE(server_->forgetAllPhones());
  EXPECT_EQ(send("GET", "/api/state", cookie_).status, 401);
  EXPECT_TRUE(processUntil([&] { return live.closed; }));
  EXPECT_EQ(server_->phoneCount(), 0);
}

TEST_F(ServerTest, SessionsSurviveARestart) {
  server_->stop();
  ASSERT_TRUE(server_->start(0, dir_.path()));
  port_ = server_->port();
  EXPECT_EQ(send("GET", "/api/state", cookie_).status, 200);
}

TEST_F(ServerTest, LiveConnectionIsRefusedBeforeAnyDataWithoutSessionOrWithForeignOrigin) {
  const QString own = QStringLiteral("http://127.0.0.1:%1").arg(port_);
  const struct {
    const char* name;
    QString origin;
    QByteArray cookie;
  } cases[] = {
      {"no cookie", own, {}},
      {"wrong cookie", own, "plinka_session=" + QByteArray(64, 'c')},
      {"foreign origin", "http://evil.example", cookie_},
      {"https origin", QStringLiteral("https://127.0.0.1:%1").arg(port_), cookie_},
  };
  for (const auto& c : cases) {
    LiveClient live(c.origin);
    live.open(port_, c.cookie);
    EXPECT_TRUE(processUntil([&] { return live.closed; }, 3000)) << c.name;
    EXPECT_TRUE(live.messages.isEmpty()) << c.name;
    EXPECT_EQ(live.binary, 0) << c.name;
  }
  EXPECT_EQ(server_->liveCount(), 0);
  EXPECT_EQ(engine_.snapshots, 0);
}

TEST_F(ServerTest, LivePageGetsTheStateAndOnePushPerChange) {
  LiveClient live(QStringLiteral("http://127.0.0.1:%1").arg(port_));
  live.open(port_, cookie_);
  ASSERT_TRUE(processUntil([&] { return live.messages.size() == 1; }));
  EXPECT_EQ(live.messages[0], "{\"type\":\"state\",\"version\":1}");
  EXPECT_EQ(server_->liveCount(), 1);
  engine_.version = 2;
  server_->stateChanged();
  server_->stateChanged();
  server_->stateChanged();
  ASSERT_TRUE(processUntil([&] { return live.messages.size() >= 2; }));
  processUntil([] { return false; }, 100);
  ASSERT_EQ(live.messages.size(), 2);
  EXPECT_EQ(live.messages[1], "{\"type\":\"state\",\"version\":2}");
  // What the page sends is ignored; more than 1 KB ends the connection.
  live.socket.sendTextMessage("hello");
  processUntil([] { return false; }, 100);
  EXPECT_FALSE(live.closed);
  live.socket.sendTextMessage(QString(2000, 'x'));
  EXPECT_TRUE(processUntil([&] { return live.closed; }));
  EXPECT_TRUE(processUntil([&] { return server_->liveCount() == 0; }));
}

TEST_F(ServerTest, StoppedServerLeavesNoPortOpen) {
  LiveClient live;
  live.open(port_, cookie_);
  ASSERT_TRUE(processUntil([&] { return !live.messages.isEmpty(); }));
  server_->stop();
  EXPECT_FALSE(server_->isRunning());
  EXPECT_TRUE(processUntil([&] { return live.closed; }));
  QTcpSocket probe;
  bool refused = false;
  QObject::connect(&probe, &QTcpSocket::errorOccurred, [&] { refused = true; });
  probe.connectToHost(QHostAddress::LocalHost, port_);
  EXPECT_TRUE(processUntil([&] { return refused || probe.state() == QAbstractSocket::ConnectedState; }));
  EXPECT_TRUE(refused);
  EXPECT_EQ(probe.error(), QAbstractSocket::ConnectionRefusedError);
}

TEST_F(ServerTest, PortInUseIsRefusedWithAClearMessage) {
  RemoteServer second(engine_);
  EXPECT_FALSE(second.start(port_, dir_.path()));
  EXPECT_EQ(second.errorText(), QStringLiteral("Port %1 is already in use.").arg(port_));
  EXPECT_FALSE(second.isRunning());
}

TEST_F(ServerTest, ConnectionsPastTheCapAreClosed) {
  std::vector<std::unique_ptr<QTcpSocket>> held;
  for (int i = 0; i < 64; ++i) {
    held.push_back(std::make_unique<QTcpSocket>());
    held.back()->connectToHost(QHostAddress::LocalHost, port_);
  }
  ASSERT_TRUE(processUntil([&] {
    for (const auto& s : held)
      if (s->state() != QAbstractSocket::ConnectedState)
        return false;
    return true;
  }));
  processUntil([] { return false; }, 100);  // the server takes them in
  EXPECT_TRUE(send("GET", "/api/state", cookie_).closed);
  EXPECT_EQ(send("GET", "/api/state", cookie_).status, 0);
  held.clear();
  EXPECT_TRUE(processUntil([&] { return send("GET", "/api/state", cookie_).status == 200; }));
}

TEST_F(ServerTest, IdleHttpConnectionIsClosedButALivePageIsNot) {
  server_->stop();
  server_->setIdleTimeoutMs(200);
  ASSERT_TRUE(server_->start(0, dir_.path()));
  port_ = server_->port();
  LiveClient live;
  live.open(port_, cookie_);
  ASSERT_TRUE(processUntil([&] { return !live.messages.isEmpty(); }));
  QTcpSocket quiet;
  bool closed = false;
  QObject::connect(&quiet, &QTcpSocket::disconnected, [&] { closed = true; });
  quiet.connectToHost(QHostAddress::LocalHost, port_);
  EXPECT_TRUE(processUntil([&] { return closed; }, 3000));
  processUntil([] { return false; }, 300);
  EXPECT_FALSE(live.closed);
  EXPECT_EQ(server_->liveCount(), 1);
}

}  // namespace
}  // namespace plinka::remote::test
