#include "remote/engine_bridge.h"

#include "app/app.h"
#include "core/current_state.h"
#include "core/exclusive_access.h"
#include "db/filename_index.h"
#include "db/records.h"
#include "db/song_table_open.h"
#include "db/table.h"
#include "desk/window_commands.h"
#include "library/cover_art.h"
#include "platform/picture.h"
#include "play/play_next.h"
#include "play/player.h"
#include "play/song_details.h"
#include "play/song_search.h"
#include "remote/gui_hand_off.h"
#include "text/text.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QUrl>

#include <atomic>
#include <utility>
#include <vector>

namespace plinka::remote {

// The bridge as its jobs see it. `bridge` is set while the bridge lives,
// read and cleared on the GUI thread only (a job's answer travels there
// first). `handOff` carries the answers there; it is the application's
// child, so a job that outlives the bridge still hands over to a live object
// and never ends one on its own thread.
struct EngineBridge::Shared {
  EngineBridge* bridge = nullptr;
  GuiHandOff* handOff = nullptr;
};

namespace {

// Patience of the remote's requests for exclusive use.
constexpr uint32_t kRemotePatience = 10;
constexpr int32_t kNotRated = -1;

QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QByteArray& bytes) { return bytes.toStdString(); }
std::string json(const QJsonObject& o) { return s(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

ActionReply refused(int status, const char* why) { return {status, json(QJsonObject{{"error", why}})}; }

// Runs `answer` on the GUI thread, if the bridge still lives then.
void handBack(const std::weak_ptr<EngineBridge::Shared>& shared, std::function<void(EngineBridge&)> answer) {
  const auto held = shared.lock();
  if (!held || !held->handOff)
    return;
  held->handOff->post([shared, answer = std::move(answer)] {
    if (const auto alive = shared.lock(); alive && alive->bridge)
      answer(*alive->bridge);
  });
}

// Named entries of ten name slots (users, alt modes, States) as
// [{"index": k, "name": ...}].
template <size_t M, size_t N> QJsonArray namedEntries(const char (&names)[M][N]) {
  static_assert(M >= 10);
  QJsonArray entries;
  for (int k = 0; k < 10; ++k) {
    const std::string name = text::fixedText(names[k]);
    if (!name.empty())
      entries.append(QJsonObject{{"index", k}, {"name", q(name)}});
  }
  return entries;
}

// An index 0-9 from a body's field, if it holds one.
std::optional<uint32_t> indexOf(const QJsonObject& body, const char* field, int64_t count = 10) {
  const QJsonValue v = body.value(field);
  if (!v.isDouble())
    return std::nullopt;
  const double d = v.toDouble();
  if (d < 0 || d >= static_cast<double>(count) || d != static_cast<double>(static_cast<int64_t>(d)))
    return std::nullopt;
  return static_cast<uint32_t>(d);
}

// A row id from a body's "row".
std::optional<uint32_t> rowOf(const QJsonObject& body) { return indexOf(body, "row", int64_t{1} << 32); }

std::string nameOr(const std::string& name, const char* kind, uint32_t index) {
  return name.empty() ? std::string(kind) + " " + std::to_string(index + 1) : name;
}

}  // namespace

std::string ratedNotice(const std::string& userName, uint32_t user, uint32_t rating) {
  return "Rated " + std::to_string(rating) + " by " + nameOr(userName, "user", user) + " from a phone";
}

EngineBridge::EngineBridge(App& app, BridgeHooks hooks)
    : app_(app), hooks_(std::move(hooks)), shared_(std::make_shared<Shared>()) {
  shared_->bridge = this;
  shared_->handOff = new GuiHandOff(QCoreApplication::instance());
}

EngineBridge::~EngineBridge() { shared_->bridge = nullptr; }

std::string EngineBridge::snapshot(bool withPosition) {
  const SettingsRecord& st = app_.settings;
  const play::CurrentSongTexts song = play::copyCurrentSong(app_);
  const bool running = app_.run.playerRunning.load() != 0;
  const int32_t position = app_.player.playPosition.load();
  const uint32_t end = app_.player.endPosition.load();

  QJsonObject o;
  o["type"] = "state";
  o["playing"] = running;
  if (song.file.empty()) {
    o["song"] = QJsonValue::Null;
  } else {
    QJsonObject now{
        {"title", q(song.title)}, {"artist", q(song.artist)}, {"album", q(song.album)}, {"file", q(song.file)}};
    now["cover"] = app_.cover.ready.load() != 0
                       ? QJsonValue("/cover?file=" + QString::fromLatin1(QUrl::toPercentEncoding(q(song.file))))
                       : QJsonValue(QJsonValue::Null);
    now["length"] = end / 1000.0;
    if (withPosition)
      now["position"] = position > 0 ? position / 1000.0 : 0.0;
    QJsonArray rated;
    for (int u = 0; u < 10; ++u) {
      const bool known = ratings_.file == song.file && ratings_.rating[u] != kNotRated;
      rated.append(known ? QJsonValue(ratings_.rating[u]) : QJsonValue(QJsonValue::Null));
    }
    now["ratings"] = rated;
    o["song"] = now;
  }
  if (withPosition)
    o["at"] = static_cast<qint64>(QDateTime::currentMSecsSinceEpoch());

  const uint32_t state = currentStateIndex(app_);
  o["users"] = namedEntries(st.userName);
  o["listener"] = QJsonObject{{"user", static_cast<int>(app_.shared.stateUser[state].load())},
                              {"mode", static_cast<int>(currentAltMode(app_))}};
  o["modes"] = namedEntries(st.altModeName);
  o["states"] = namedEntries(st.stateName);
  o["state"] = static_cast<int>(state);

  const std::vector<play::ListRow> rows = app_.list.rows();
  QJsonArray next;
  for (size_t i = 0; i < rows.size() && i < kSnapshotRows; ++i) {
    const play::ListRow& r = rows[i];
    next.append(QJsonObject{{"row", static_cast<qint64>(r.id)},
                            {"title", q(r.column[play::Title])},
                            {"artist", q(r.column[play::Artist])},
                            {"album", q(r.column[play::Album])},
                            {"file", q(r.column[play::FileName])}});
  }
  o["list"] = next;
  o["listSize"] = static_cast<qint64>(rows.size());
  return json(o);
}

std::string EngineBridge::snapshotJson() {
  const std::string file = play::copyCurrentSong(app_).file;
  if (!file.empty() && ratings_.file != file)
    readRatings(file);
  return snapshot(true);
}

void EngineBridge::changed(bool force, bool ratings) {
  const std::string file = play::copyCurrentSong(app_).file;
  if (!file.empty() && (ratings || ratings_.file != file))
    readRatings(file);
  std::string shown = snapshot(false);
  if (!force && shown == lastPushed_)
    return;
  lastPushed_ = std::move(shown);
  if (hooks_.push)
    hooks_.push();
}

void EngineBridge::readRatings(const std::string& file) {
  if (ratingsReading_ == file)
    return;
  ratingsReading_ = file;
  App* app = &app_;
  std::weak_ptr<Shared> shared = shared_;
  const bool started = app_.jobThreads.start([app, shared, file] {
    Ratings read;
    read.file = file;
    read.rating.fill(kNotRated);
    {
      const ExclusiveAccess access(*app, BusyCode::Remote, kRemotePatience);
      if (access.held()) {
        if (const db::SongTableOpen open(*app, db::SongTableOpen::Mode::Reading); open) {
          db::TableHandle& table = app->songTable;
          if (file.size() < sizeof table.searchText) {
            text::copy(table.searchText, file.c_str());
            const int32_t record = db::findFileNamePreferExact(table, table.searchText);
            for (uint32_t u = 0; record >= 0 && u < 10; ++u) {
              if (db::readField(table, static_cast<uint32_t>(record), db::scoreField(u)) >= 0 && table.value != 0)
                read.rating[u] = static_cast<int32_t>(db::ratingOfScore(app->settings, table.value));
            }
          }
        }
      }
    }
    handBack(shared, [read](EngineBridge& bridge) {
      if (bridge.ratingsReading_ == read.file)
        bridge.ratingsReading_.clear();
      bridge.ratings_ = read;
      bridge.changed(false);
    });
  });
  if (!started)
    ratingsReading_.clear();
}

ActionReply EngineBridge::act(const std::string& name, const QJsonObject& body) {
  const SettingsRecord& st = app_.settings;
  auto run = [this](WindowCommand command, uint32_t parameter, const std::string& notice) {
    if (hooks_.runCommand)
      hooks_.runCommand(command, parameter);
    if (hooks_.notice)
      hooks_.notice(notice);
    return ActionReply{};
  };
  auto rowTitle = [this](uint32_t row) -> std::optional<std::string> {
    play::ListRow found;
    if (!app_.list.find(row, found))
      return std::nullopt;
    return found.column[play::Title].empty() ? found.column[play::FileName] : found.column[play::Title];
  };

  if (name == "play-pause") {
    const bool pausing = app_.run.playerRunning.load() != 0;
    return run(WindowCommand::PlayPause, 0, pausing ? "Paused from a phone" : "Played from a phone");
  }
  if (name == "skip")
    return run(WindowCommand::Skip, 0, "Skipped from a phone");
  if (name == "restart")
    return run(WindowCommand::Restart, 0, "Back to start from a phone");
  if (name == "last-song")
    return run(WindowCommand::LastSong, 0, "Last song again from a phone");
  if (name == "remove" || name == "play-now") {
    const std::optional<uint32_t> row = rowOf(body);
    if (!row)
      return refused(400, "No row was named.");
    const std::optional<std::string> title = rowTitle(*row);
    if (!title)
      return refused(404, "That song is no longer on the list.");
    if (name == "remove")
      return run(WindowCommand::Remove, *row, "Removed " + *title + " from a phone");
    return run(WindowCommand::PlayNow, *row, "Playing " + *title + " now from a phone");
  }
  if (name == "rate") {
    const std::optional<uint32_t> user = indexOf(body, "user");
    const std::optional<uint32_t> rating = indexOf(body, "rating", kTopRating + 1);
    if (!user || !rating)
      return refused(400, "A user 0-9 and a rating 0-10 are needed.");
    const std::string file = body.value("file").toString().toStdString();
    if (file.empty() || file != play::copyCurrentSong(app_).file)
      return refused(409, "Another song is playing now.");
    if (!rateCurrentSongFor(app_, *user, *rating))
      return refused(409, "Database is currently Offline.");
    // Shown at once; the ratings read back after the write confirm it.
    if (ratings_.file == file)
      ratings_.rating[*user] = static_cast<int32_t>(*rating);
    if (hooks_.notice)
      hooks_.notice(ratedNotice(text::fixedText(st.userName[*user]), *user, *rating));
    changed(false);
    return {};
  }
  if (name == "play-next") {
    const std::string file = body.value("file").toString().toStdString();
    if (file.empty() || file.size() >= sizeof app_.details.currentSongFile)
      return refused(400, "No song was named.");
    App* app = &app_;
    if (!app_.jobThreads.start([app, file] { play::playNext(*app, file); }))
      return refused(409, "The player is closing.");
    if (hooks_.notice)
      hooks_.notice("Next: " + file.substr(file.find_last_of('/') + 1) + ", from a phone");
    return {};
  }
  if (name == "state" || name == "user" || name == "mode") {
    const std::optional<uint32_t> index = indexOf(body, "index");
    if (!index)
      return refused(400, "An index 0-9 is needed.");
    if (name == "state")
      return run(WindowCommand::StateBase + *index, 0,
                 "State " + nameOr(text::fixedText(st.stateName[*index]), "State", *index) + " from a phone");
    if (name == "user")
      return run(WindowCommand::UserBase + *index, 0,
                 "User " + nameOr(text::fixedText(st.userName[*index]), "user", *index) + " from a phone");
    return run(WindowCommand::ModeBase + *index, 0,
               "Mode " + nameOr(text::fixedText(st.altModeName[*index]), "mode", *index) + " from a phone");
  }
  return refused(404, "No such action.");
}

void EngineBridge::search(const std::string& query, SearchDone done) {
  if (query.empty()) {
    done("{\"songs\":[]}");
    return;
  }
  App* app = &app_;
  std::weak_ptr<Shared> shared = shared_;
  const bool started = app_.jobThreads.start([app, shared, query, done] {
    std::vector<play::FoundSong> found;
    play::runSongSearch(
        *app, {play::SearchKind::Text, query}, [&found] { return found.size() >= kSearchAnswerSongs; },
        [&found](std::vector<play::FoundSong>&& batch) {
          for (play::FoundSong& song : batch)
            if (found.size() < kSearchAnswerSongs)
              found.push_back(std::move(song));
        });
    QJsonArray songs;
    for (const play::FoundSong& f : found)
      songs.append(QJsonObject{{"file", q(f.column[play::FileName])},
                               {"title", q(f.column[play::Title])},
                               {"artist", q(f.column[play::Artist])},
                               {"album", q(f.column[play::Album])}});
    std::string answer = json(QJsonObject{{"songs", songs}});
    handBack(shared, [done, answer = std::move(answer)](EngineBridge&) { done(answer); });
  });
  if (!started)
    done("{\"songs\":[]}");
}

void EngineBridge::cover(const std::string& songFile, CoverDone done) {
  // Only the playing song's picture, as the player shows it: nothing else on
  // the disk is ever handed out.
  const std::string playing = play::copyCurrentSong(app_).file;
  if (songFile.empty() || songFile != playing) {
    done(false, {}, {});
    return;
  }
  if (coverFile_ != playing || coverBytes_.isEmpty()) {
    coverBytes_.clear();
    platform::PixelBlock pixels;
    if (library::copyCoverPicture(app_, pixels) && pixels.width > 0 && pixels.height > 0) {
      const QImage image(reinterpret_cast<const uchar*>(pixels.argb.data()), pixels.width, pixels.height,
                         pixels.width * 4, QImage::Format_ARGB32);
      QBuffer out(&coverBytes_);
      out.open(QIODevice::WriteOnly);
      image.save(&out, "JPEG", 85);
    }
    coverFile_ = playing;
  }
  if (coverBytes_.isEmpty()) {
    done(false, {}, {});
    return;
  }
  done(true, coverBytes_, "image/jpeg");
}

}  // namespace plinka::remote
