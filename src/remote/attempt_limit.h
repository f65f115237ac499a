// Counts failed attempts to get in (a wrong session cookie, pairing token or
// code) per peer address. Five failures within a minute shut that address
// out for a minute: every request from it is answered 429 without being
// looked at. Used on the GUI thread only.
#pragma once

#include "remote/secrets.h"

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>

namespace plinka::remote {

class AttemptLimit {
public:
  static constexpr int kFailuresAllowed = 5;
  static constexpr int64_t kWindowMs = 60 * 1000;
  static constexpr int64_t kShutOutMs = 60 * 1000;

  explicit AttemptLimit(Clock clock = steadyClock());

  // True while `peer` is shut out.
  bool isShutOut(const std::string& peer);
  // Counts a failure of `peer`; the fifth within a minute shuts it out.
  void fail(const std::string& peer);
  void clear() { peers_.clear(); }

private:
  struct Peer {
    std::deque<int64_t> failures;  // times of the failures within the window
    int64_t shutOutUntil = 0;
  };
  void forgetQuietPeers(int64_t now);

  Clock clock_;
  std::unordered_map<std::string, Peer> peers_;
};

}  // namespace plinka::remote
