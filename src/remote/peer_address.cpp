#include "remote/peer_address.h"

namespace plinka::remote {

namespace {

// An IPv4-mapped IPv6 address as the IPv4 address it carries; any other
// address as it is.
QHostAddress unmapped(const QHostAddress& address) {
  bool isIpv4 = false;
  const quint32 v4 = address.toIPv4Address(&isIpv4);
  return isIpv4 ? QHostAddress(v4) : address;
}

}  // namespace

bool isHouseholdAddress(const QHostAddress& given) {
  const QHostAddress address = unmapped(given);
  if (address.protocol() == QAbstractSocket::IPv4Protocol) {
    const quint32 a = address.toIPv4Address();
    const auto in = [a](quint32 net, int bits) { return (a >> (32 - bits)) == (net >> (32 - bits)); };
    return in(0x7F000000u, 8) || in(0xA9FE0000u, 16) || in(0x0A000000u, 8) || in(0xAC100000u, 12) ||
           in(0xC0A80000u, 16);
  }
  if (address.protocol() == QAbstractSocket::IPv6Protocol) {
    if (address.isLoopback())
      return true;
    const Q_IPV6ADDR b = address.toIPv6Address();
    const bool linkLocal = b[0] == 0xFE && (b[1] & 0xC0) == 0x80;
    const bool uniqueLocal = (b[0] & 0xFE) == 0xFC;
    return linkLocal || uniqueLocal;
  }
  return false;
}

std::string peerKey(const QHostAddress& address) {
  QHostAddress plain = unmapped(address);
  plain.setScopeId(QString());
  return plain.toString().toStdString();
}

bool hostIsThisMachine(const QByteArray& host, quint16 port, const QList<QHostAddress>& ownAddresses) {
  QByteArray name = host.trimmed();
  QByteArray portText;
  if (name.startsWith('[')) {
    const qsizetype close = name.indexOf(']');
    if (close < 0)
      return false;
    const QByteArray rest = name.mid(close + 1);
    if (!rest.isEmpty() && !rest.startsWith(':'))
      return false;
    portText = rest.mid(1);
    name = name.mid(1, close - 1);
    if (rest.isEmpty())
      portText.clear();
  } else {
    const qsizetype colon = name.lastIndexOf(':');
    if (colon >= 0) {
      portText = name.mid(colon + 1);
      name = name.left(colon);
    }
  }
  if (portText.isEmpty()) {
    if (port != 80)
      return false;
  } else {
    bool ok = false;
    const uint given = portText.toUInt(&ok);
    if (!ok || given != port || portText.startsWith('+') || portText.startsWith('0'))
      return false;
  }
  if (name.compare("localhost", Qt::CaseInsensitive) == 0)
    return true;
  QHostAddress named;
  if (name.isEmpty() || !named.setAddress(QString::fromLatin1(name)))
    return false;
  // Only a literal address counts, written the way a browser writes one; a
  // name that merely resolves to this machine (DNS rebinding) does not.
  for (const QHostAddress& own : ownAddresses) {
    QHostAddress plain = own;
    plain.setScopeId(QString());
    if (plain.isEqual(named, QHostAddress::TolerantConversion))
      return true;
  }
  return false;
}

}  // namespace plinka::remote
