// The phones allowed to use the remote, and the one pairing that lets a new
// phone in.
//
// A paired phone holds a session token (32 random bytes as 64 hex digits) in
// a cookie. Only the token's SHA-256 hash is kept, in memory and in the side
// file RemoteSessions.dat of the data folder (mode 0600, replaced whole on
// every change), so the file alone lets nobody in. A token is checked against
// every stored hash in constant time.
//
// A pairing is a URL token (for the QR code) and a six-digit code (typed by
// hand), made together and held in memory only. Either lets one phone in,
// once; both lapse five minutes after they were made, and the code also after
// twenty wrong tries. Used on the GUI thread only.
#pragma once

#include "remote/secrets.h"

#include <cstdint>
#include <string>
#include <vector>

namespace plinka::remote {

class Sessions {
public:
  static constexpr const char* kFileName = "RemoteSessions.dat";
  static constexpr int64_t kPairingLifetimeMs = 5 * 60 * 1000;
  static constexpr int kCodeTriesAllowed = 20;
  // The most sessions kept; pairing one more forgets the oldest.
  static constexpr size_t kMostSessions = 200;

  explicit Sessions(Clock clock = steadyClock());

  // Reads the sessions of `dataFolder`. A missing, unreadable or damaged
  // file (or one that is no regular file) gives no sessions, never a failure.
  void load(const std::string& dataFolder);
  // The file the sessions are kept in; empty before load().
  const std::string& filePath() const { return path_; }

  // True when token is the token of a stored session.
  bool isValid(const std::string& token) const;
  size_t count() const { return hashes_.size(); }
  // Revokes every session and writes the file. False when the file could not
  // be replaced; it is then removed, so that no revoked session comes back at
  // the next start.
  bool forgetAll();

  // Makes a fresh pairing, voiding the one before.
  void newPairing();
  // The live pairing's URL token and code; empty when there is none (never
  // made, used, or lapsed).
  std::string pairingToken() const;
  std::string pairingCode() const;

  enum class Pairing {
    Paired,     // the pairing is spent; `session` holds the new session's token
    Refused,    // the token or code is wrong, or the pairing spent or lapsed
    NotStored,  // right, but the sessions file could not be written: the
                // pairing stays good for another try
  };
  // Uses the pairing through its URL token or its code. A wrong code counts
  // towards the code's twenty tries.
  Pairing pairWithToken(const std::string& token, std::string& session);
  Pairing pairWithCode(const std::string& code, std::string& session);

private:
  bool pairingLive() const;
  Pairing openSession(std::string& session);
  bool save(const std::vector<std::string>& hashes) const;

  Clock clock_;
  std::string path_;
  std::vector<std::string> hashes_;  // oldest first
  std::string pairingToken_;
  std::string pairingCode_;
  int64_t pairingMadeAt_ = 0;
  int wrongCodes_ = 0;
};

}  // namespace plinka::remote
