// Who may talk to the remote: peers on this machine or the home network, and
// requests that name this machine as their host.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>

#include <string>

namespace plinka::remote {

// True for loopback, IPv4 link-local (169.254/16), the private IPv4 ranges
// (10/8, 172.16/12, 192.168/16), IPv6 loopback, link-local (fe80::/10) and
// unique local (fc00::/7) addresses. An IPv4 address mapped into IPv6 is
// judged as the IPv4 address it carries.
bool isHouseholdAddress(const QHostAddress& address);

// The address as the attempt limit keys it: IPv4 in dotted form (also when
// it came mapped into IPv6), IPv6 in its short form.
std::string peerKey(const QHostAddress& address);

// True when a request's Host header names this machine and port:
// "localhost", or one of `ownAddresses` (IPv6 in brackets), then ":" and
// `port` (the port may be left out only when it is 80).
bool hostIsThisMachine(const QByteArray& host, quint16 port, const QList<QHostAddress>& ownAddresses);

}  // namespace plinka::remote
