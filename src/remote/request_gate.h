// Reads along with the HTTP parser on one connection, a step ahead of it, to
// enforce the size caps before any of a request that breaks them is taken in.
//
// The gate sees every byte of the connection as it arrives. It keeps the
// header block of the request under way (at most 8 KB) and, once the block is
// complete, checks its Content-Length (at most 4 KB; no Transfer-Encoding,
// so that every body's size is known before it comes) and counts the body's
// bytes past, to find where the next request begins.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

#include <cstdint>
#include <vector>

namespace plinka::remote {

// A request's header block as the gate read it.
struct RequestHead {
  QByteArray method;
  QByteArray target;
  QList<QPair<QByteArray, QByteArray>> headers;  // names in lower case
  // The first value of a header (name in lower case); empty when absent.
  QByteArray value(const QByteArray& name) const;
  bool isUpgrade() const { return !value("upgrade").isEmpty(); }
};

class RequestGate {
public:
  static constexpr int kMostHeaderBytes = 8 * 1024;
  static constexpr int64_t kMostBodyBytes = 4 * 1024;

  // What the bytes so far call for. Every verdict but Pass ends the
  // connection with that status.
  enum class Verdict {
    Pass,            // nothing wrong so far
    TooLarge,        // 413: the header block or the declared body is over its cap
    LengthRequired,  // 411: a body without a Content-Length
    BadRequest,      // 400: a header block that cannot be read
  };

  // Takes the next bytes of the connection. Header blocks completed by them
  // are appended to `heads`. After an upgrade request the connection is no
  // longer HTTP and the gate passes everything.
  Verdict feed(const char* data, qsizetype n, std::vector<RequestHead>& heads);
  // True once an upgrade request has passed: the connection is a WebSocket.
  bool upgraded() const { return upgraded_; }

private:
  Verdict finishHead(std::vector<RequestHead>& heads);

  QByteArray head_;       // the header block under way
  int64_t bodyLeft_ = 0;  // bytes of the current body still to come
  bool upgraded_ = false;
};

}  // namespace plinka::remote
