// The sessions file's writes made to fail, one disk call at a time, through
// the preloaded fault shim: a pairing whose write failed is reported as
// failed and leaves the old file as it was; revoking every phone never lets a
// revoked phone back in, whether its write failed or not.
#include "remote/sessions.h"
#include "support/temp_dir.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

namespace plinka::remote {
namespace {

namespace fs = std::filesystem;

struct DriverRun {
  int exitCode = -1;
  std::string out;
  std::map<std::string, long> counts;  // calls made per family
  bool fired = false;
};

DriverRun runDriver(const std::string& folder, const char* what, const std::string& family, long at,
                    const std::string& report, const char* error = "EIO") {
  fs::remove(report);
  QProcess driver;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("LD_PRELOAD", FAULT_SHIM_PATH);
  env.insert("PLINKA_FAULT_ROOT", QString::fromStdString(folder));
  env.insert("PLINKA_FAULT_CALL", QString::fromStdString(family));
  env.insert("PLINKA_FAULT_AT", QString::number(at));
  env.insert("PLINKA_FAULT_REPORT", QString::fromStdString(report));
  env.insert("PLINKA_FAULT_ERRNO", error);
  driver.setProcessEnvironment(env);
  driver.start(SESSIONS_DRIVER_PATH, {QString::fromStdString(folder), what});
  DriverRun run;
  if (!driver.waitForFinished(10000))
    return run;
  run.exitCode = driver.exitStatus() == QProcess::NormalExit ? driver.exitCode() : -1;
  run.out = driver.readAllStandardOutput().trimmed().toStdString();
  std::istringstream lines(test::readFile(report));
  for (std::string word; lines >> word;) {
    if (word == "fired") {
      run.fired = true;
      std::string rest;
      std::getline(lines, rest);
      continue;
    }
    long n = 0;
    lines >> n;
    run.counts[word] = n;
  }
  return run;
}

// Only the sessions file itself may be left in the folder: no temporary.
bool onlyTheFile(const std::string& folder) {
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename() != Sessions::kFileName)
      return false;
  return true;
}

TEST(SessionsFaults, AFailedWriteKeepsTheOldFileOrRevokesAll) {
  test::TempDir dir;
  const std::string folder = dir.path() + "data/";
  std::string oldPhone;
  {
    fs::create_directory(folder);
    Sessions sessions;
    sessions.load(folder);
    sessions.newPairing();
    ASSERT_EQ(sessions.pairWithToken(sessions.pairingToken(), oldPhone), Sessions::Pairing::Paired);
    ASSERT_FALSE(oldPhone.empty());
  }
  const std::string file = folder + Sessions::kFileName;
  const std::string oldBytes = test::readFile(file);
  const std::string report = dir.path() + "report";

  for (const char* what : {"pair", "forget"}) {
    const DriverRun counting = runDriver(folder, what, "write", 0, report);
    ASSERT_EQ(counting.exitCode, 0) << what;
    int failedRuns = 0;
    for (const char* family : {"write", "fsync", "rename"}) {
      const long calls = counting.counts.count(family) ? counting.counts.at(family) : 0;
      EXPECT_GT(calls, 0) << what << " " << family;
      for (long at = 1; at <= calls * 2; ++at) {
        const char* error = at <= calls ? "EIO" : "ENOSPC";
        const long call = at <= calls ? at : at - calls;
        test::writeFile(file, oldBytes);
        const DriverRun run = runDriver(folder, what, family, call, report, error);
        const std::string context =
            std::string(what) + " with " + family + " call " + std::to_string(call) + " failing with " + error;
        ASSERT_TRUE(run.fired) << context;
        EXPECT_NE(run.exitCode, 0) << context;  // a failed write is never reported as done
        failedRuns += run.exitCode != 0;
        EXPECT_TRUE(onlyTheFile(folder) || !fs::exists(file)) << context;
        Sessions after;
        after.load(folder);
        if (std::string(what) == "pair") {
          // The old file, or (when only the folder's sync after the rename
          // failed) the new one, whose added session nobody was given.
          EXPECT_EQ(run.out, "") << context;
          EXPECT_EQ(test::readFile(file).substr(0, oldBytes.size()), oldBytes) << context;
          EXPECT_TRUE(after.isValid(oldPhone)) << context;
          EXPECT_LE(after.count(), 2u) << context;
        } else {
          EXPECT_FALSE(after.isValid(oldPhone)) << context;
        }
      }
    }
    EXPECT_GT(failedRuns, 0) << what;
  }
}

}  // namespace
}  // namespace plinka::remote
