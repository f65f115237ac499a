#include "remote/secrets.h"

#include <QCryptographicHash>

#include <cerrno>
#include <cstdlib>
#include <sys/random.h>
#include <vector>

namespace plinka::remote {

namespace {

// Fills buf from the kernel's generator. The generator is seeded long before a
// desktop session starts, so the call does not block; a failure other than an
// interruption leaves no sound secret to hand out, and the program stops
// rather than give a guessable one.
void fillRandom(void* buf, size_t n) {
  auto* p = static_cast<unsigned char*>(buf);
  while (n > 0) {
    const ssize_t got = getrandom(p, n, 0);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      std::abort();
    }
    p += got;
    n -= static_cast<size_t>(got);
  }
}

}  // namespace

Clock steadyClock() {
  return [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
}

std::string randomHex(size_t n) {
  std::vector<unsigned char> bytes(n);
  fillRandom(bytes.data(), n);
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * n);
  for (const unsigned char b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

uint32_t randomBelow(uint32_t bound) {
  // Draws above the last whole multiple of bound are thrown away, so that no
  // value comes up more often than another.
  const uint64_t range = uint64_t{1} << 32;
  const uint64_t limit = range - range % bound;
  for (;;) {
    uint32_t v = 0;
    fillRandom(&v, sizeof v);
    if (v < limit)
      return v % bound;
  }
}

std::string sha256Hex(const std::string& text) {
  const QByteArray digest = QCryptographicHash::hash(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())),
                                                     QCryptographicHash::Sha256);
  return digest.toHex().toStdString();
}

bool equalInConstantTime(const std::string& a, const std::string& b) {
  if (a.size() != b.size())
    return false;
  volatile unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i)
    diff = diff | static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace plinka::remote
