#include "remote/request_gate.h"

#include <utility>

namespace plinka::remote {

QByteArray RequestHead::value(const QByteArray& name) const {
  for (const auto& [key, value] : headers)
    if (key == name)
      return value;
  return {};
}

namespace {

// The end of a header block: the first empty line, ended by CR LF or a bare
// LF as lenient parsers accept. The index just past it, or -1.
qsizetype endOfBlock(const QByteArray& text) {
  for (qsizetype i = text.indexOf('\n'); i >= 0; i = text.indexOf('\n', i + 1)) {
    if (i + 1 < text.size() && text[i + 1] == '\n')
      return i + 2;
    if (i + 2 < text.size() && text[i + 1] == '\r' && text[i + 2] == '\n')
      return i + 3;
  }
  return -1;
}

}  // namespace

RequestGate::Verdict RequestGate::feed(const char* data, qsizetype n, std::vector<RequestHead>& heads) {
  qsizetype at = 0;
  while (at < n && !upgraded_) {
    if (bodyLeft_ > 0) {
      const qsizetype take = static_cast<qsizetype>(std::min<int64_t>(bodyLeft_, n - at));
      bodyLeft_ -= take;
      at += take;
      continue;
    }
    // Empty lines before a request line are allowed and skipped.
    if (head_.isEmpty() && (data[at] == '\r' || data[at] == '\n')) {
      ++at;
      continue;
    }
    // Only as much as can still belong to this block is kept; whatever
    // follows its end goes round the loop again as body or next request.
    const qsizetype room = kMostHeaderBytes + 1 - head_.size();
    const qsizetype take = std::min<qsizetype>(room, n - at);
    const qsizetype before = head_.size();
    head_.append(data + at, take);
    const qsizetype end = endOfBlock(head_);
    if (end < 0) {
      if (head_.size() > kMostHeaderBytes)
        return Verdict::TooLarge;
      at += take;
      continue;
    }
    if (end > kMostHeaderBytes)
      return Verdict::TooLarge;
    at += end - before;
    head_.truncate(end);
    const Verdict v = finishHead(heads);
    if (v != Verdict::Pass)
      return v;
  }
  return Verdict::Pass;
}

RequestGate::Verdict RequestGate::finishHead(std::vector<RequestHead>& heads) {
  const QList<QByteArray> lines = head_.split('\n');
  head_.clear();
  RequestHead head;
  const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
  if (requestLine.size() != 3)
    return Verdict::BadRequest;
  head.method = requestLine[0];
  head.target = requestLine[1];
  bool haveLength = false;
  bool haveHost = false;
  int64_t length = 0;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
    if (line.isEmpty())
      continue;
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
      return Verdict::BadRequest;
    const QByteArray name = line.left(colon).toLower();
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (name != name.trimmed())
      return Verdict::BadRequest;  // a space before the colon: readers disagree on it
    if (name == "transfer-encoding")
      return Verdict::LengthRequired;
    // One Host only: the checks and the parser must not read different ones.
    if (name == "host" && std::exchange(haveHost, true))
      return Verdict::BadRequest;
    if (name == "content-length") {
      // Digits only, and the same number each time it is given: a length two
      // readers could take differently would let a body pass uncounted.
      if (value.isEmpty() || value.size() > 18)
        return value.size() > 18 ? Verdict::TooLarge : Verdict::BadRequest;
      for (const char c : value)
        if (c < '0' || c > '9')
          return Verdict::BadRequest;
      const int64_t given = value.toLongLong();
      if (haveLength && given != length)
        return Verdict::BadRequest;
      haveLength = true;
      length = given;
    }
    head.headers.append({name, value});
  }
  if (length > kMostBodyBytes)
    return Verdict::TooLarge;
  bodyLeft_ = length;
  upgraded_ = head.isUpgrade();
  heads.push_back(std::move(head));
  return Verdict::Pass;
}

}  // namespace plinka::remote
