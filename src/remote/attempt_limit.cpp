#include "remote/attempt_limit.h"

namespace plinka::remote {

namespace {
// Past this many remembered peers the quiet ones are forgotten, so that a
// stream of addresses cannot grow the table without end.
constexpr size_t kPeersBeforeTidying = 256;
}  // namespace

AttemptLimit::AttemptLimit(Clock clock) : clock_(std::move(clock)) {}

bool AttemptLimit::isShutOut(const std::string& peer) {
  const auto it = peers_.find(peer);
  return it != peers_.end() && clock_() < it->second.shutOutUntil;
}

void AttemptLimit::fail(const std::string& peer) {
  const int64_t now = clock_();
  if (peers_.size() >= kPeersBeforeTidying)
    forgetQuietPeers(now);
  Peer& p = peers_[peer];
  p.failures.push_back(now);
  while (!p.failures.empty() && now - p.failures.front() >= kWindowMs)
    p.failures.pop_front();
  if (static_cast<int>(p.failures.size()) >= kFailuresAllowed) {
    p.shutOutUntil = now + kShutOutMs;
    p.failures.clear();
  }
}

void AttemptLimit::forgetQuietPeers(int64_t now) {
  for (auto it = peers_.begin(); it != peers_.end();) {
    const Peer& p = it->second;
    const bool quiet = now >= p.shutOutUntil && (p.failures.empty() || now - p.failures.back() >= kWindowMs);
    it = quiet ? peers_.erase(it) : std::next(it);
  }
}

}  // namespace plinka::remote
