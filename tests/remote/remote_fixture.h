// What the server tests share: the suite's QCoreApplication, a fake engine
// that records what it is asked, raw HTTP over a real socket, and a server
// started on a free port of 127.0.0.1 with a phone already paired.
#pragma once

#include "remote/remote_engine.h"
#include "remote/remote_server.h"
#include "support/qt_loop.h"
#include "support/temp_dir.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace plinka::remote::test {

using plinka::test::processUntil;

class FakeEngine : public RemoteEngine {
public:
  std::string snapshotJson() override;
  ActionReply act(const std::string& name, const QJsonObject& body) override;
  void search(const std::string& query, SearchDone done) override;
  void cover(const std::string& songFile, CoverDone done) override;

  int version = 1;                   // in the snapshot; a test bumps it
  std::vector<std::string> actions;  // names act() was called with
  int snapshots = 0;                 // snapshotJson() calls
};

// One HTTP exchange as the client saw it.
struct Reply {
  int status = 0;  // 0: no answer
  QByteArray head;
  QByteArray body;
  bool closed = false;  // the server closed the connection
  QByteArray header(const QByteArray& name) const;
};

// Sends `raw` on a fresh connection to 127.0.0.1:port and waits for one
// whole answer (or the connection's end).
Reply exchange(quint16 port, const QByteArray& raw, int limitMs = 3000);

class ServerTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // A request with this server's Host and, unless empty, the cookie.
  QByteArray request(const QByteArray& method, const QByteArray& target, const QByteArray& cookie,
                     const QByteArray& body = {}, const QByteArray& extraHeaders = {}) const;
  Reply send(const QByteArray& method, const QByteArray& target, const QByteArray& cookie, const QByteArray& body = {},
             const QByteArray& extraHeaders = {});
  // Pairs a phone through the pairing token: its "plinka_session=..." cookie.
  QByteArray pair();

  int64_t now_ = 10'000'000;
  FakeEngine engine_;
  plinka::test::TempDir dir_;
  std::unique_ptr<RemoteServer> server_;
  quint16 port_ = 0;
  QByteArray cookie_;
};

}  // namespace plinka::remote::test
