// The household remote as a phone uses it: a real browser (headless
// chromium, driven by tests/remote/browser_check.mjs) pairs with a running
// player over a small library, skips, rates as user Two, searches and puts a
// song next; the engine's own state is checked after each step, and a
// screenshot of the page at phone width is kept with the others.
#include "app/app.h"
#include "app/engine_jobs.h"
#include "app/scheduler.h"
#include "app/settings_file.h"
#include "core/current_state.h"
#include "db/filename_index.h"
#include "db/records.h"
#include "db/table.h"
#include "db/table_file.h"
#include "gui/main_window.h"
#include "gui/qt_test_env.h"
#include "gui/qt_ui.h"
#include "gui/remote_link.h"
#include "gui/remote_window.h"
#include "platform/gst_playback.h"
#include "play/list_file.h"
#include "play/player.h"
#include "play/song_details.h"
#include "remote/remote_server.h"
#include "support/run_plinkactl.h"
#include "support/temp_dir.h"
#include "support/tone_wav.h"
#include "text/text.h"

#include <QApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace plinka::gui {
namespace {

const std::string kSource = std::string(PLINKA_TEST_FIXTURES) + "/../../";
// The browser check's "missing browser" exit.
constexpr int kNoBrowser = 77;

// A port no one listens on now.
quint16 freePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

// The Score of user `user` for the song `file`, read from the table file
// through a mapping of its own; all bits set when the song is not found.
uint32_t storedScore(const std::string& tablePath, const std::string& file, uint32_t user) {
  db::TableHandle table;
  text::copy(table.path, tablePath.c_str());
  if (!db::openMapped(table))
    return 0xFFFFFFFF;
  uint32_t score = 0xFFFFFFFF;
  text::copy(table.searchText, file.c_str());
  const int32_t record = db::findFileNamePreferExact(table, table.searchText);
  if (record >= 0 && db::readField(table, static_cast<uint32_t>(record), db::scoreField(user)) >= 0)
    score = table.value;
  db::closeTable(table);
  return score;
}

class RemoteBrowserTest : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("PLINKA_SILENT", "1", 1);
    // Two dozen songs of 40 s by four artists (a list needs 20 songs at
    // least), imported as a user would; no two share a title, so the page's
    // title tells a skip.
    const char* artists[] = {"Alder Creek", "Birch Lane", "Cedar Hall", "Dune Road"};
    double hz = 220;
    for (int a = 0; a < 4; ++a)
      for (int k = 1; k <= 6; ++k) {
        const std::string path = dir.file("music/") + artists[a] + "/First Album/0" + std::to_string(k) + " " +
                                 artists[a] + " Song " + std::to_string(k) + ".wav";
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        test::writeToneWav(path, 40000, hz += 20, 8000);
      }
    const test::ProgramResult imported =
        test::runPlinkactl(dir, {"--data", dir.file("data/"), "import", dir.file("music/")});
    ASSERT_EQ(imported.exitCode, 0) << imported.err;

    app = std::make_unique<App>();
    ui = std::make_unique<QtUi>(*app);
    app->ui = ui.get();
    app->folders.program = kSource + "resources/";
    app->folders.data = dir.file("data/");
    ASSERT_FALSE(loadSettings(*app).mustEnd);
    port = freePort();
    app->settings.remote = 1;
    app->settings.remotePort = port;
    installEngineJobs(*app);
    app->player.playback = platform::makeSystemPlayback();
    play::loadStateList(*app);
    window = std::make_unique<MainWindow>(*app);
    ui->attachWindow(window.get());
    window->show();
    startScheduler(*app);
    startPlayer(*app);
  }

  void TearDown() override {
    if (ui)
      ui->attachWindow(nullptr);
    if (app)
      stopScheduler(*app);
    window.reset();
    app.reset();
  }

  std::string playing() const { return play::copyCurrentSong(*app).file; }

  test::TempDir dir;
  std::unique_ptr<App> app;
  std::unique_ptr<QtUi> ui;
  std::unique_ptr<MainWindow> window;
  quint16 port = 0;
};

TEST_F(RemoteBrowserTest, APhonePairsSkipsRatesAndPutsASongNext) {
  remote::RemoteServer* server = window->remote()->server();
  ASSERT_NE(server, nullptr) << "the remote was switched on in the settings";
  ASSERT_TRUE(server->isRunning()) << server->errorText().toStdString();
  ASSERT_EQ(server->port(), port);

  // Playing, with songs to skip to.
  window->runCommand(WindowCommand::PlayPause, 0);
  ASSERT_TRUE(processUntil([this] { return !playing().empty() && app->list.size() >= 2; }, 30000))
      << "playing \"" << playing() << "\", " << app->list.size() << " songs listed, build state "
      << app->run.buildState.load() << ", " << app->songsInUse.load() << " songs in use";

  server->newPairing();
  const std::string screenshots = PLINKA_SCREENSHOT_DIR;
  std::filesystem::create_directories(screenshots);
  QProcess browser;
  browser.setProcessChannelMode(QProcess::SeparateChannels);
  const QStringList arguments = {QString::fromStdString(kSource + "tests/remote/browser_check.mjs"),
                                 "--url",
                                 QString("http://127.0.0.1:%1").arg(port),
                                 "--code",
                                 server->pairingCode(),
                                 "--user",
                                 "Two",
                                 "--search",
                                 "Birch Lane",
                                 "--screenshot",
                                 QString::fromStdString(screenshots + "/remote_phone.png"),
                                 "--wide-screenshot",
                                 QString::fromStdString(screenshots + "/remote_wide.png"),
                                 "--check-reconnect"};
  browser.start("node", arguments);
  if (!browser.waitForStarted(10000))
    GTEST_SKIP() << "node is not installed: the remote's page was not tried in a browser";
  // The player serves the browser from this thread's event loop meanwhile.
  QEventLoop loop;
  QObject::connect(&browser, &QProcess::finished, &loop, &QEventLoop::quit);
  QTimer::singleShot(150000, &loop, &QEventLoop::quit);
  const std::string before = playing();
  loop.exec();
  ASSERT_EQ(browser.state(), QProcess::NotRunning) << "the browser check did not end";
  const std::string out = browser.readAllStandardOutput().toStdString();
  const std::string err = browser.readAllStandardError().toStdString();
  if (browser.exitCode() == kNoBrowser)
    GTEST_SKIP() << "no browser to try the remote's page in: " << err;
  ASSERT_EQ(browser.exitCode(), 0) << out << err;

  const QJsonObject said = QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
  EXPECT_TRUE(said.value("paired").toBool()) << out;
  EXPECT_TRUE(said.value("reconnected").toBool()) << "the page came back by itself after losing the player";
  EXPECT_NE(said.value("titleBefore").toString(), said.value("titleAfter").toString()) << out;
  EXPECT_NE(playing(), before) << "Skip moved the player to the next song";

  // The rating was of the song playing after the skip, for user Two alone.
  const std::string ratedFile = said.value("fileAfter").toString().toStdString();
  ASSERT_FALSE(ratedFile.empty()) << out;
  const uint32_t seven = db::scoreOfRating(app->settings, 7);
  const std::string table = text::fixedText(app->settings.databasePath);
  EXPECT_TRUE(processUntil([&] { return storedScore(table, ratedFile, 1) == seven; }, 10000))
      << "user Two's Score of " << ratedFile << " is " << storedScore(table, ratedFile, 1);

  const std::string next = said.value("playNextFile").toString().toStdString();
  ASSERT_FALSE(next.empty()) << out;
  EXPECT_EQ(app->list.text(0, play::FileName), next) << "the song put next is the list's first row";
}

// The Remote window as the user meets it from the popup menu: its code
// pairs a phone once, the window then shows a fresh code and the phone
// counted, and "Forget all phones" leaves none paired.
TEST_F(RemoteBrowserTest, TheRemoteWindowsCodePairsAPhoneOnce) {
  remote::RemoteServer* server = window->remote()->server();
  ASSERT_NE(server, nullptr);
  QString shownCode;
  QString codeAfter;
  QString phonesAfter;
  QString phonesForgotten;
  QByteArray answer;
  QByteArray secondAnswer;
  // The window is modal: its steps run from its own event loop once it shows.
  bool opened = false;
  QTimer steps;
  steps.setInterval(20);
  QObject::connect(&steps, &QTimer::timeout, [&] {
    auto* remoteWindow = qobject_cast<RemoteWindow*>(QApplication::activeModalWidget());
    if (remoteWindow == nullptr || opened)
      return;
    opened = true;
    steps.stop();
    auto label = [remoteWindow](const char* name) { return remoteWindow->findChild<QLabel*>(name)->text(); };
    shownCode = label("code");
    QString digits = shownCode;
    digits.remove(QRegularExpression("[^0-9]"));
    // The code's pairing, as the page sends it when the picture cannot be
    // scanned, on the player's own address.
    auto post = [this, &digits] {
      QTcpSocket phone;
      phone.connectToHost(QHostAddress::LocalHost, port);
      const QByteArray body = "{\"code\":\"" + digits.toUtf8() + "\"}";
      phone.write("POST /pair HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                  "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
                  "\r\n\r\n" + body);
      QByteArray got;
      processUntil(
          [&] {
            got += phone.readAll();
            return got.contains("\r\n\r\n");
          },
          5000);
      return got;
    };
    answer = post();
    processUntil([&] { return label("code") != shownCode; }, 5000);
    codeAfter = label("code");
    phonesAfter = label("phones");
    const std::string screenshots = PLINKA_SCREENSHOT_DIR;
    std::filesystem::create_directories(screenshots);
    remoteWindow->grab().save(QString::fromStdString(screenshots + "/remote_window.png"));
    secondAnswer = post();
    remoteWindow->findChild<QPushButton*>("forget")->click();
    phonesForgotten = label("phones");
    remoteWindow->findChild<QPushButton*>("close")->click();
  });
  steps.start();
  window->runCommand(WindowCommand::Remote, 0);
  processUntil([&] { return opened && QApplication::activeModalWidget() == nullptr; }, 20000);

  ASSERT_FALSE(shownCode.isEmpty()) << "the Remote window did not open";
  EXPECT_TRUE(QRegularExpression("^Code: [0-9]{3} [0-9]{3}$").match(shownCode).hasMatch()) << shownCode.toStdString();
  EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.toStdString();
  EXPECT_TRUE(answer.contains("plinka_session=")) << answer.toStdString();
  EXPECT_NE(codeAfter, shownCode) << "a spent code is replaced";
  EXPECT_EQ(phonesAfter, "1 phone is paired.");
  EXPECT_TRUE(secondAnswer.startsWith("HTTP/1.1 401")) << "the code pairs once: " << secondAnswer.toStdString();
  EXPECT_EQ(phonesForgotten, "No phone is paired yet.");
  EXPECT_EQ(server->phoneCount(), 0);
}

TEST_F(RemoteBrowserTest, WithTheRemoteOffNoPortIsOpen) {
  app->settings.remote = 0;
  window->applyRemote(false);
  EXPECT_EQ(window->remote()->server(), nullptr);
  QTcpSocket probe;
  probe.connectToHost(QHostAddress::LocalHost, port);
  EXPECT_FALSE(probe.waitForConnected(2000)) << "port " << port << " still answers";
}

}  // namespace
}  // namespace plinka::gui
