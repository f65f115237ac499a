#include "remote/sessions.h"

#include "platform/files.h"

#include <cctype>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plinka::remote {

namespace {

// The file: this first line, then one hash (64 lowercase hex digits) a line.
constexpr const char* kFileHeader = "PlinkaRemoteSessions 1\n";
constexpr size_t kHashLength = 64;
constexpr off_t kLargestFile = 64 * 1024;

bool isHash(const std::string& line) {
  if (line.size() != kHashLength)
    return false;
  for (const char c : line)
    if (!std::isdigit(static_cast<unsigned char>(c)) && (c < 'a' || c > 'f'))
      return false;
  return true;
}

// Reads a small regular file without following a link and without blocking
// on a FIFO; false for anything else.
bool readSmallRegularFile(const std::string& path, std::string& out) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return false;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kLargestFile;
  if (ok) {
    out.assign(static_cast<size_t>(st.st_size), '\0');
    ok = platform::preadAll(fd, out.data(), out.size(), 0);
  }
  close(fd);
  return ok;
}

}  // namespace

Sessions::Sessions(Clock clock) : clock_(std::move(clock)) {}

void Sessions::load(const std::string& dataFolder) {
  path_ = dataFolder.empty() ? std::string(kFileName) : dataFolder + "/" + kFileName;
  hashes_.clear();
  std::string text;
  if (!readSmallRegularFile(path_, text) || text.rfind(kFileHeader, 0) != 0)
    return;
  std::vector<std::string> read;
  size_t at = std::char_traits<char>::length(kFileHeader);
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    if (end == std::string::npos)
      return;  // cut short: damaged
    std::string line = text.substr(at, end - at);
    if (!isHash(line))
      return;
    read.push_back(std::move(line));
    at = end + 1;
  }
  if (read.size() > kMostSessions)
    read.erase(read.begin(), read.end() - static_cast<std::ptrdiff_t>(kMostSessions));
  hashes_ = std::move(read);
}

bool Sessions::isValid(const std::string& token) const {
  if (token.size() != kHashLength)
    return false;
  const std::string hash = sha256Hex(token);
  // Every stored hash is compared, so the time says nothing about which one
  // (if any) matched.
  bool found = false;
  for (const std::string& stored : hashes_)
    found = equalInConstantTime(stored, hash) || found;
  return found;
}

bool Sessions::forgetAll() {
  hashes_.clear();
  if (save(hashes_))
    return true;
  platform::removeFile(path_);
  return false;
}

void Sessions::newPairing() {
  pairingToken_ = randomHex(16);
  char code[8];
  std::snprintf(code, sizeof code, "%06u", static_cast<unsigned>(randomBelow(1000000)));
  pairingCode_ = code;
  pairingMadeAt_ = clock_();
  wrongCodes_ = 0;
}

bool Sessions::pairingLive() const { return !pairingToken_.empty() && clock_() - pairingMadeAt_ < kPairingLifetimeMs; }

std::string Sessions::pairingToken() const { return pairingLive() ? pairingToken_ : std::string(); }

std::string Sessions::pairingCode() const {
  return pairingLive() && wrongCodes_ < kCodeTriesAllowed ? pairingCode_ : std::string();
}

Sessions::Pairing Sessions::pairWithToken(const std::string& token, std::string& session) {
  const std::string live = pairingToken();
  if (live.empty() || !equalInConstantTime(live, token))
    return Pairing::Refused;
  return openSession(session);
}

Sessions::Pairing Sessions::pairWithCode(const std::string& code, std::string& session) {
  const std::string live = pairingCode();
  if (live.empty())
    return Pairing::Refused;
  if (!equalInConstantTime(live, code)) {
    ++wrongCodes_;
    return Pairing::Refused;
  }
  return openSession(session);
}

Sessions::Pairing Sessions::openSession(std::string& session) {
  const std::string token = randomHex(32);
  std::vector<std::string> next = hashes_;
  next.push_back(sha256Hex(token));
  if (next.size() > kMostSessions)
    next.erase(next.begin());
  // Not kept when the file cannot be written: a phone let in now would be
  // shut out again at the next start without being told.
  if (!save(next))
    return Pairing::NotStored;
  hashes_ = std::move(next);
  pairingToken_.clear();
  pairingCode_.clear();
  session = token;
  return Pairing::Paired;
}

bool Sessions::save(const std::vector<std::string>& hashes) const {
  if (path_.empty())
    return false;
  std::string text = kFileHeader;
  for (const std::string& hash : hashes)
    text += hash + "\n";
  return platform::replaceFile(path_, text.data(), text.size(), 0600);
}

}  // namespace plinka::remote
