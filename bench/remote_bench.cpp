// The remote with twenty phones: how long a change of the player's state
// takes to reach all of them, and what the server costs while they sit idle.
//
// The server runs in this process over a fake engine; the twenty phones are
// WebSocket clients in a child process (this program again, in client mode),
// so that their work is not counted as the server's. Each push carries the
// CLOCK_MONOTONIC time at which the change was announced; the phones report
// the time they received it. Targets: median under 100 ms for a change to
// reach all twenty, and at most 1 % of one core while they are connected and
// idle for 10 s.
#include "remote/remote_engine.h"
#include "remote/remote_server.h"
#include "support/qt_loop.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QProcess>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace plinka::remote;

namespace {

constexpr int kPhones = 20;
constexpr int kRounds = 30;
constexpr int kIdleSeconds = 10;

int64_t monotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// The loop sleeps between events: the server's CPU is what is measured.
bool processUntil(const std::function<bool()>& done, int limitMs) {
  return plinka::test::processUntil(done, limitMs, QEventLoop::WaitForMoreEvents);
}

// A snapshot the size of a real one (a list of 25 songs), stamped with the
// round and the time the change was announced.
class BenchEngine : public RemoteEngine {
public:
  std::string snapshotJson() override {
    std::string list;
    for (int i = 0; i < 25; ++i)
      list += std::string(i ? "," : "") + "{\"row\":" + std::to_string(i) +
              ",\"title\":\"A song title\",\"artist\":\"An artist\",\"album\":\"An album\","
              "\"file\":\"/home/user/Music/An artist/An album/A song title.mp3\"}";
    return "{\"type\":\"state\",\"round\":" + std::to_string(round) + ",\"sent\":" + std::to_string(sentNs) +
           ",\"list\":[" + list + "],\"listSize\":40}";
  }
  ActionReply act(const std::string&, const QJsonObject&) override { return {}; }
  void search(const std::string&, SearchDone done) override { done("{\"songs\":[]}"); }
  void cover(const std::string&, CoverDone done) override { done(false, {}, {}); }

  int round = 0;
  int64_t sentNs = 0;
};

// Pairs one phone through the pairing token over a real connection; its
// cookie, or empty.
QByteArray pairPhone(RemoteServer& server) {
  server.newPairing();
  const QString address = server.pairingAddress();
  const QByteArray token = address.mid(address.indexOf("t=") + 2).toLatin1();
  QTcpSocket socket;
  QByteArray got;
  QObject::connect(&socket, &QTcpSocket::readyRead, [&] { got += socket.readAll(); });
  socket.connectToHost(QHostAddress::LocalHost, server.port());
  if (!processUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 3000))
    return {};
  socket.write("GET /pair?t=" + token + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(server.port()) +
               "\r\n\r\n");
  processUntil([&] { return got.contains("\r\n\r\n"); }, 3000);
  const qsizetype at = got.indexOf("Set-Cookie: ");
  if (at < 0)
    return {};
  const qsizetype from = at + 12;
  return got.mid(from, got.indexOf(';', from) - from);
}

// Client mode: `--phones PORT COOKIE...`. Prints "ready" once every phone
// has its first snapshot, then "M ROUND LATENCY_NS" for each push received.
int runPhones(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const quint16 port = static_cast<quint16>(std::atoi(argv[2]));
  std::vector<std::unique_ptr<QWebSocket>> phones;
  int first = 0;
  for (int i = 3; i < argc; ++i) {
    auto phone = std::make_unique<QWebSocket>(QStringLiteral("http://127.0.0.1:%1").arg(port));
    QObject::connect(phone.get(), &QWebSocket::textMessageReceived, [&first](const QString& text) {
      const int64_t now = monotonicNs();
      const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
      const int round = o.value("round").toInt();
      if (round == 0) {
        if (++first == kPhones) {
          std::printf("ready\n");
          std::fflush(stdout);
        }
        return;
      }
      std::printf("M %d %lld\n", round, static_cast<long long>(now - static_cast<int64_t>(o.value("sent").toDouble())));
      std::fflush(stdout);
    });
    QObject::connect(phone.get(), &QWebSocket::disconnected, &app, &QCoreApplication::quit);
    QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1/live").arg(port)));
    request.setRawHeader("Cookie", argv[i]);
    phone->open(request);
    phones.push_back(std::move(phone));
  }
  return app.exec();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double cpuSeconds() {
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  return static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
         static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "--phones")
    return runPhones(argc, argv);

  QCoreApplication app(argc, argv);
  const std::string folder = "/tmp/plinka-remote-bench-" + std::to_string(getpid());
  QDir().mkpath(QString::fromStdString(folder));
  BenchEngine engine;
  RemoteServer server(engine);
  if (!server.start(0, folder)) {
    std::fprintf(stderr, "remote_bench: %s\n", qPrintable(server.errorText()));
    return 1;
  }
  QStringList arguments = {"--phones", QString::number(server.port())};
  for (int i = 0; i < kPhones; ++i) {
    const QByteArray cookie = pairPhone(server);
    if (cookie.isEmpty()) {
      std::fprintf(stderr, "remote_bench: pairing phone %d failed\n", i + 1);
      return 1;
    }
    arguments << QString::fromLatin1(cookie);
  }

  QProcess phones;
  QByteArray output;
  bool ready = false;
  std::map<int, std::vector<double>> latencies;  // round -> ms of each phone
  QObject::connect(&phones, &QProcess::readyReadStandardOutput, [&] {
    output += phones.readAllStandardOutput();
    qsizetype end;
    while ((end = output.indexOf('\n')) >= 0) {
      const QByteArray line = output.left(end);
      output.remove(0, end + 1);
      if (line == "ready")
        ready = true;
      const QList<QByteArray> parts = line.split(' ');
      if (parts.size() == 3 && parts[0] == "M")
        latencies[parts[1].toInt()].push_back(parts[2].toDouble() / 1e6);
    }
  });
  phones.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  phones.start(QCoreApplication::applicationFilePath(), arguments);
  if (!processUntil([&] { return ready; }, 20000) || server.liveCount() != kPhones) {
    std::fprintf(stderr, "remote_bench: the phones did not connect (%d live)\n", server.liveCount());
    return 1;
  }

  std::vector<double> all, slowest;
  for (int round = 1; round <= kRounds; ++round) {
    engine.round = round;
    engine.sentNs = monotonicNs();
    server.stateChanged();
    if (!processUntil([&] { return latencies[round].size() == kPhones; }, 5000)) {
      std::fprintf(stderr, "remote_bench: round %d reached %zu phones\n", round, latencies[round].size());
      return 1;
    }
    all.insert(all.end(), latencies[round].begin(), latencies[round].end());
    slowest.push_back(*std::max_element(latencies[round].begin(), latencies[round].end()));
    processUntil([] { return false; }, 20);  // changes come apart, not in a burst
  }
  std::printf("a change reaching one of %d phones:   median %7.2f ms\n", kPhones, median(all));
  std::printf("a change reaching all %d phones:      median %7.2f ms (target under 100 ms)\n", kPhones,
              median(slowest));

  const double before = cpuSeconds();
  QElapsedTimer idle;
  idle.start();
  QTimer::singleShot(kIdleSeconds * 1000, &app, &QCoreApplication::quit);
  app.exec();
  const double share = (cpuSeconds() - before) / (static_cast<double>(idle.elapsed()) / 1000.0) * 100.0;
  std::printf("server while %d phones sit idle %ds:  %7.3f %% of one core (target at most 1 %%), %d live\n", kPhones,
              kIdleSeconds, share, server.liveCount());

  server.stop();
  phones.waitForFinished(3000);
  if (phones.state() != QProcess::NotRunning)
    phones.kill();
  QDir(QString::fromStdString(folder)).removeRecursively();
  return 0;
}
