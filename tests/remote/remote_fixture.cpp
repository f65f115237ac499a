#include "remote/remote_fixture.h"

#include "support/qt_suite.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>

namespace plinka::remote::test {

[[maybe_unused]] ::testing::Environment* const qtSuite =
    ::testing::AddGlobalTestEnvironment(new plinka::test::QtSuite<QCoreApplication>("remote_tests"));

std::string FakeEngine::snapshotJson() {
  ++snapshots;
  return "{\"type\":\"state\",\"version\":" + std::to_string(version) + "}";
}

ActionReply FakeEngine::act(const std::string& name, const QJsonObject& body) {
  actions.push_back(name);
  if (name == "rate" && body.value("file").toString() != "/music/a.mp3")
    return {409, "{\"error\":\"The song has changed.\"}"};
  return {};
}

void FakeEngine::search(const std::string& query, SearchDone done) {
  // Answered later, as the player's search is.
  QTimer::singleShot(0,
                     [query, done] { done("{\"songs\":[{\"file\":\"/music/a.mp3\",\"title\":\"" + query + "\"}]}"); });
}

void FakeEngine::cover(const std::string& songFile, CoverDone done) {
  if (songFile != "/music/a b+c.mp3")
    done(false, {}, {});
  else
    done(true, "\x89PNG picture", "image/png");
}

QByteArray Reply::header(const QByteArray& name) const {
  for (const QByteArray& line : head.split('\n')) {
    const qsizetype colon = line.indexOf(':');
    if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
      return line.mid(colon + 1).trimmed();
  }
  return {};
}

Reply exchange(quint16 port, const QByteArray& raw, int limitMs) {
  Reply reply;
  QTcpSocket socket;
  QByteArray got;
  QObject::connect(&socket, &QTcpSocket::readyRead, [&] { got += socket.readAll(); });
  QObject::connect(&socket, &QTcpSocket::disconnected, [&] { reply.closed = true; });
  socket.connectToHost(QHostAddress::LocalHost, port);
  if (!processUntil([&] { return socket.state() == QAbstractSocket::ConnectedState || reply.closed; }, limitMs))
    return reply;
  socket.write(raw);
  const auto whole = [&] {
    const qsizetype end = got.indexOf("\r\n\r\n");
    if (end < 0)
      return false;
    reply.head = got.left(end);
    const qsizetype length = reply.header("content-length").toLongLong();
    return got.size() >= end + 4 + length;
  };
  processUntil([&] { return whole() || reply.closed || socket.state() == QAbstractSocket::UnconnectedState; }, limitMs);
  got += socket.readAll();
  const qsizetype end = got.indexOf("\r\n\r\n");
  if (end < 0)
    return reply;
  reply.head = got.left(end);
  reply.body = got.mid(end + 4);
  const QList<QByteArray> statusLine = reply.head.left(reply.head.indexOf('\r')).split(' ');
  reply.status = statusLine.value(1).toInt();
  // An answer that says it closes the connection is given the time to.
  if (reply.header("connection").toLower() == "close")
    processUntil([&] { return reply.closed; }, 1000);
  return reply;
}

void ServerTest::SetUp() {
  server_ = std::make_unique<RemoteServer>(engine_);
  server_->setClock([this] { return now_; });
  ASSERT_TRUE(server_->start(0, dir_.path())) << server_->errorText().toStdString();
  port_ = server_->port();
  ASSERT_NE(port_, 0);
  cookie_ = pair();
  ASSERT_FALSE(cookie_.isEmpty());
}

void ServerTest::TearDown() { server_.reset(); }

QByteArray ServerTest::request(const QByteArray& method, const QByteArray& target, const QByteArray& cookie,
                               const QByteArray& body, const QByteArray& extraHeaders) const {
  QByteArray raw = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port_) + "\r\n";
  if (!cookie.isEmpty())
    raw += "Cookie: " + cookie + "\r\n";
  if (!body.isEmpty() || method == "POST")
    raw += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
  raw += extraHeaders;
  raw += "\r\n" + body;
  return raw;
}

Reply ServerTest::send(const QByteArray& method, const QByteArray& target, const QByteArray& cookie,
                       const QByteArray& body, const QByteArray& extraHeaders) {
  return exchange(port_, request(method, target, cookie, body, extraHeaders));
}

QByteArray ServerTest::pair() {
  server_->newPairing();
  const QString address = server_->pairingAddress();
  const QByteArray token = address.mid(address.indexOf("t=") + 2).toLatin1();
  const Reply reply = send("GET", "/pair?t=" + token, {});
  if (reply.status != 303)
    return {};
  const QByteArray setCookie = reply.header("set-cookie");
  return setCookie.left(setCookie.indexOf(';'));
}

}  // namespace plinka::remote::test
