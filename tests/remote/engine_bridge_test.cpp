// The remote's bridge to the player: the state a phone is shown, each action
// a phone may take going through the engine's own paths, and what the
// status bar is told.
#include "remote/engine_bridge.h"

#include "app/engine_jobs.h"
#include "core/run_state.h"
#include "db/records.h"
#include "db/table.h"
#include "db/table_handle.h"
#include "play/list_commands.h"
#include "play/song_details.h"
#include "remote_fixture.h"
#include "support/play_fixture.h"
#include "text/text.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace plinka::remote {
namespace {

using test::processUntil;

class BridgeTest : public plinka::test::PlayTest {
protected:
  BridgeTest() {
    installSongChoosing(*app);
    std::vector<plinka::test::Song> songs = plinka::test::plainSongs(5);
    songs[2].title = "Say \"<Hi>\" & go";
    makeTable(songs);
    listSlots({1, 2, 4});
    std::strcpy(app->details.currentSongFile, "/music/song3.mp3");
    std::strcpy(app->details.current.title, "Song three");
    app->details.currentSongRecord = 3;
    BridgeHooks hooks;
    hooks.runCommand = [this](WindowCommand command, uint32_t parameter) { commands.emplace_back(command, parameter); };
    hooks.notice = [this](const std::string& text) { notices.push_back(text); };
    hooks.push = [this] { ++pushes; };
    bridge = std::make_unique<EngineBridge>(*app, std::move(hooks));
  }
  ~BridgeTest() override { bridge.reset(); }

  // A number of the table file read through a handle of its own: the bridge's
  // jobs open the App's song table meanwhile.
  uint32_t stored(uint32_t slot, uint32_t field) {
    db::TableHandle table;
    text::copy(table.path, app->settings.databasePath);
    EXPECT_TRUE(db::openMapped(table));
    const int32_t type = db::readField(table, slot, field);
    const uint32_t value = table.value;
    db::closeTable(table);
    EXPECT_GE(type, 0);
    return value;
  }

  QJsonObject snapshot() { return QJsonDocument::fromJson(QByteArray::fromStdString(bridge->snapshotJson())).object(); }
  // Runs the list commands posted meanwhile, as the processor thread would.
  bool runPosted(const std::function<bool()>& done) {
    return processUntil([&] {
      runProcessor(*app);
      return done();
    });
  }

  std::vector<std::pair<WindowCommand, uint32_t>> commands;
  std::vector<std::string> notices;
  int pushes = 0;
  std::unique_ptr<EngineBridge> bridge;
};

TEST_F(BridgeTest, TheSnapshotShowsTheSongTheListAndTheChoices) {
  QJsonObject shown = snapshot();
  const QJsonObject song = shown["song"].toObject();
  EXPECT_EQ(song["title"].toString(), "Song three");
  EXPECT_EQ(song["file"].toString(), "/music/song3.mp3");
  EXPECT_EQ(song["ratings"].toArray().size(), 10);
  const QJsonArray list = shown["list"].toArray();
  ASSERT_EQ(list.size(), 3);
  EXPECT_EQ(list[1].toObject()["title"].toString(), "Say \"<Hi>\" & go") << "texts travel whole, as JSON";
  EXPECT_EQ(static_cast<uint32_t>(list[1].toObject()["row"].toDouble()), app->list.row(1).id);
  EXPECT_EQ(shown["listSize"].toInt(), 3);
  EXPECT_EQ(shown["users"].toArray()[1].toObject()["name"].toString(), "Two");
  EXPECT_EQ(shown["state"].toInt(), 0);

  // The ratings of every user come from the song's record, read off the GUI
  // thread.
  ASSERT_TRUE(runPosted([&] { return !snapshot()["song"].toObject()["ratings"].toArray()[0].isNull(); }));
  const QJsonArray ratings = snapshot()["song"].toObject()["ratings"].toArray();
  EXPECT_EQ(ratings[0].toInt(), static_cast<int>(db::ratingOfScore(app->settings, 16)));

  std::memset(app->details.currentSongFile, 0, sizeof app->details.currentSongFile);
  EXPECT_TRUE(snapshot()["song"].isNull()) << "nothing playing";
}

TEST_F(BridgeTest, ActionsGoThroughTheWindowsCommandsAndAreTold) {
  const uint32_t second = app->list.row(1).id;
  struct Case {
    const char* name;
    QJsonObject body;
    int status;
    std::vector<std::pair<WindowCommand, uint32_t>> commands;
    const char* notice;
  };
  const Case cases[] = {
      {"skip", {}, 200, {{WindowCommand::Skip, 0}}, "Skipped from a phone"},
      {"play-pause", {}, 200, {{WindowCommand::PlayPause, 0}}, "Played from a phone"},
      {"restart", {}, 200, {{WindowCommand::Restart, 0}}, "Back to start from a phone"},
      {"last-song", {}, 200, {{WindowCommand::LastSong, 0}}, "Last song again from a phone"},
      {"remove",
       {{"row", static_cast<qint64>(second)}},
       200,
       {{WindowCommand::Remove, second}},
       "Removed Say \"<Hi>\" & go from a phone"},
      {"play-now", {{"row", static_cast<qint64>(second)}}, 200, {{WindowCommand::PlayNow, second}}, nullptr},
      {"remove", {{"row", 99999}}, 404, {}, nullptr},
      {"remove", {{"row", "2"}}, 400, {}, nullptr},
      {"state", {{"index", 2}}, 200, {{WindowCommand::StateBase + 2, 0}}, nullptr},
      {"user", {{"index", 1}}, 200, {{WindowCommand::UserBase + 1, 0}}, "User Two from a phone"},
      {"mode", {{"index", 10}}, 400, {}, nullptr},
      {"state", {{"index", -1}}, 400, {}, nullptr},
      {"rate", {{"user", 1}, {"rating", 7}, {"file", "/music/song4.mp3"}}, 409, {}, nullptr},
      {"rate", {{"user", 1}, {"rating", 11}, {"file", "/music/song3.mp3"}}, 400, {}, nullptr},
      {"play-next", {}, 400, {}, nullptr},
      {"format-disk", {}, 404, {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    commands.clear();
    notices.clear();
    const ActionReply reply = bridge->act(c.name, c.body);
    EXPECT_EQ(reply.status, c.status) << reply.json;
    EXPECT_EQ(commands, c.commands);
    if (c.notice) {
      EXPECT_EQ(notices, std::vector<std::string>{c.notice});
    }
    if (c.status != 200) {
      EXPECT_TRUE(notices.empty()) << "a refused action tells the status bar nothing";
    }
  }
}

TEST_F(BridgeTest, ARatingIsWrittenForTheChosenUserAndTold) {
  const uint32_t stateUsersScore = stored(3, db::scoreField(0));
  const ActionReply reply = bridge->act("rate", {{"user", 1}, {"rating", 8}, {"file", "/music/song3.mp3"}});
  ASSERT_EQ(reply.status, 200) << reply.json;
  EXPECT_EQ(notices, std::vector<std::string>{"Rated 8 by Two from a phone"});
  const uint32_t eight = db::scoreOfRating(app->settings, 8);
  EXPECT_TRUE(runPosted([&] { return app->run.commandSlot.load() == 0 && stored(3, db::scoreField(1)) == eight; }));
  EXPECT_EQ(stored(3, db::scoreField(0)), stateUsersScore) << "the State's user keeps their own rating";

  // A user without a name is still named.
  EXPECT_EQ(ratedNotice("", 4, 0), "Rated 0 by user 5 from a phone");
}

TEST_F(BridgeTest, PushesOnlyWhatChangedUnlessForced) {
  bridge->changed(false);
  const int first = pushes;
  EXPECT_EQ(first, 1);
  bridge->changed(false);
  EXPECT_EQ(pushes, first) << "nothing a phone shows changed";
  app->list.remove(0);
  bridge->changed(false);
  EXPECT_EQ(pushes, first + 1);
  bridge->changed(true);
  EXPECT_EQ(pushes, first + 2) << "a seek or pause moves only the position";
}

TEST_F(BridgeTest, OnlyThePlayingSongsCoverIsHandedOut) {
  bool answered = false;
  bool found = true;
  bridge->cover("/music/song4.mp3", [&](bool f, QByteArray, std::string) {
    answered = true;
    found = f;
  });
  EXPECT_TRUE(answered);
  EXPECT_FALSE(found) << "not the song playing";
  answered = false;
  found = true;
  bridge->cover("/music/song3.mp3", [&](bool f, QByteArray, std::string) {
    answered = true;
    found = f;
  });
  EXPECT_TRUE(answered);
  EXPECT_FALSE(found) << "no picture is loaded";
}

TEST_F(BridgeTest, SearchAnswersWithTheSearchWindowsMatches) {
  std::string answer;
  bridge->search("Artist 4", [&](std::string json) { answer = std::move(json); });
  ASSERT_TRUE(runPosted([&] { return !answer.empty(); }));
  const QJsonArray songs = QJsonDocument::fromJson(QByteArray::fromStdString(answer)).object()["songs"].toArray();
  ASSERT_EQ(songs.size(), 1) << answer;
  EXPECT_EQ(songs[0].toObject()["file"].toString(), "/music/song4.mp3");
}

}  // namespace
}  // namespace plinka::remote
