// The remote's parts that need no network: who may connect, which Host
// names this machine, what the request gate lets through, the attempt limit,
// and the sessions with their file and pairing.
#include "remote/attempt_limit.h"
#include "remote/peer_address.h"
#include "remote/request_gate.h"
#include "remote/secrets.h"
#include "remote/sessions.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace plinka::remote {
namespace {

using test::TempDir;

TEST(PeerAddress, OnlyHouseholdAddressesAreLetIn) {
  const struct {
    const char* address;
    bool allowed;
  } cases[] = {
      {"127.0.0.1", true},      {"127.8.9.10", true},      {"10.1.2.3", true},           {"172.16.0.1", true},
      {"172.31.255.254", true}, {"192.168.1.20", true},    {"169.254.7.7", true},        {"::1", true},
      {"fe80::1", true},        {"fd12:3456::1", true},    {"::ffff:192.168.1.2", true}, {"8.8.8.8", false},
      {"172.32.0.1", false},    {"172.15.255.255", false}, {"100.64.0.1", false},        {"192.169.0.1", false},
      {"2001:db8::1", false},   {"::ffff:8.8.8.8", false}, {"0.0.0.0", false},           {"255.255.255.255", false},
      {"fec0::1", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(isHouseholdAddress(QHostAddress(QString::fromLatin1(c.address))), c.allowed) << c.address;
}

TEST(PeerAddress, MappedAddressesShareTheirIpv4Key) {
  EXPECT_EQ(peerKey(QHostAddress("::ffff:192.168.1.2")), "192.168.1.2");
  EXPECT_EQ(peerKey(QHostAddress("192.168.1.2")), "192.168.1.2");
}

TEST(PeerAddress, HostMustNameThisMachineAndPort) {
  const QList<QHostAddress> own = {QHostAddress("127.0.0.1"), QHostAddress("192.168.1.20"), QHostAddress("::1")};
  const struct {
    const char* host;
    bool allowed;
  } cases[] = {
      {"127.0.0.1:48620", true},
      {"192.168.1.20:48620", true},
      {"localhost:48620", true},
      {"LocalHost:48620", true},
      {"[::1]:48620", true},
      {"192.168.1.21:48620", false},
      {"evil.example:48620", false},
      {"127.0.0.1:48621", false},
      {"127.0.0.1", false},
      {"127.0.0.1:048620", false},
      {"", false},
      {"[::1]", false},
      {"127.0.0.1:48620:1", false},
      {"localhost.evil.example:48620", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(hostIsThisMachine(c.host, 48620, own), c.allowed) << c.host;
}

TEST(RequestGate, RefusesWhatBreaksTheCapsBeforeTheBody) {
  const QByteArray big(RequestGate::kMostHeaderBytes, 'a');
  const struct {
    const char* name;
    QByteArray bytes;
    RequestGate::Verdict verdict;
  } cases[] = {
      {"plain get", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", RequestGate::Verdict::Pass},
      {"body at the cap", "POST /a HTTP/1.1\r\nContent-Length: 4096\r\n\r\n", RequestGate::Verdict::Pass},
      {"body over the cap", "POST /a HTTP/1.1\r\nContent-Length: 4097\r\n\r\n", RequestGate::Verdict::TooLarge},
      {"huge length", "POST /a HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n",
       RequestGate::Verdict::TooLarge},
      {"headers over the cap", "GET / HTTP/1.1\r\nX: " + big, RequestGate::Verdict::TooLarge},
      {"headers over the cap, ended", "GET / HTTP/1.1\r\nX: " + big + "\r\n\r\n", RequestGate::Verdict::TooLarge},
      {"chunked body", "POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", RequestGate::Verdict::LengthRequired},
      {"two lengths", "POST /a HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 5000\r\n\r\n",
       RequestGate::Verdict::BadRequest},
      {"signed length", "POST /a HTTP/1.1\r\nContent-Length: +5\r\n\r\n", RequestGate::Verdict::BadRequest},
      {"space before colon", "POST /a HTTP/1.1\r\nContent-Length : 5000\r\n\r\n", RequestGate::Verdict::BadRequest},
      {"two hosts", "GET / HTTP/1.1\r\nHost: 127.0.0.1:1\r\nHost: evil.example\r\n\r\n",
       RequestGate::Verdict::BadRequest},
      {"bare line feeds", "POST /a HTTP/1.1\nContent-Length: 5000\n\n", RequestGate::Verdict::TooLarge},
  };
  for (const auto& c : cases) {
    RequestGate gate;
    std::vector<RequestHead> heads;
    EXPECT_EQ(gate.feed(c.bytes.constData(), c.bytes.size(), heads), c.verdict) << c.name;
  }
}

TEST(RequestGate, FollowsRequestsAcrossChunksAndBodies) {
  // Two requests, the first with a body that looks like a request line, fed
  // one byte at a time: the gate must find both heads and nothing else.
  const QByteArray stream = "POST /api/skip HTTP/1.1\r\nContent-Length: 27\r\n\r\n"
                            "GET /not-a-request HTTP/1.1"
                            "\r\nGET /api/state HTTP/1.1\r\nHost: h\r\n\r\n";
  RequestGate gate;
  std::vector<RequestHead> heads;
  for (const char c : stream)
    ASSERT_EQ(gate.feed(&c, 1, heads), RequestGate::Verdict::Pass);
  ASSERT_EQ(heads.size(), 2u);
  EXPECT_EQ(heads[0].target, "/api/skip");
  EXPECT_EQ(heads[1].target, "/api/state");
  EXPECT_EQ(heads[1].value("host"), "h");
}

TEST(AttemptLimit, FifthFailureInAMinuteShutsOutForAMinute) {
  int64_t now = 1'000'000;
  AttemptLimit limit([&now] { return now; });
  for (int i = 0; i < 4; ++i)
    limit.fail("10.0.0.2");
  EXPECT_FALSE(limit.isShutOut("10.0.0.2"));
  now += 61'000;  // the four are out of the window now
  limit.fail("10.0.0.2");
  EXPECT_FALSE(limit.isShutOut("10.0.0.2"));
  for (int i = 0; i < 4; ++i)
    limit.fail("10.0.0.2");
  EXPECT_TRUE(limit.isShutOut("10.0.0.2"));
  EXPECT_FALSE(limit.isShutOut("10.0.0.3"));
  now += 59'000;
  EXPECT_TRUE(limit.isShutOut("10.0.0.2"));
  now += 1'000;
  EXPECT_FALSE(limit.isShutOut("10.0.0.2"));
}

TEST(Secrets, RandomPartsAreFreshAndInRange) {
  std::set<std::string> tokens;
  for (int i = 0; i < 50; ++i) {
    const std::string t = randomHex(32);
    ASSERT_EQ(t.size(), 64u);
    tokens.insert(t);
  }
  EXPECT_EQ(tokens.size(), 50u);
  // Every digit of a six-digit code turns up in each place.
  std::set<uint32_t> lows, highs;
  for (int i = 0; i < 2000; ++i) {
    const uint32_t v = randomBelow(1000000);
    ASSERT_LT(v, 1000000u);
    lows.insert(v % 10);
    highs.insert(v / 100000);
  }
  EXPECT_EQ(lows.size(), 10u);
  EXPECT_EQ(highs.size(), 10u);
  EXPECT_TRUE(equalInConstantTime("abc", "abc"));
  EXPECT_FALSE(equalInConstantTime("abc", "abd"));
  EXPECT_FALSE(equalInConstantTime("abc", "abcd"));
}

// The new session's token, or empty when the pairing did not succeed.
std::string pairByToken(Sessions& sessions, const std::string& token) {
  std::string session;
  return sessions.pairWithToken(token, session) == Sessions::Pairing::Paired ? session : std::string();
}
std::string pairByCode(Sessions& sessions, const std::string& code) {
  std::string session;
  return sessions.pairWithCode(code, session) == Sessions::Pairing::Paired ? session : std::string();
}

class SessionsTest : public ::testing::Test {
protected:
  int64_t now_ = 5'000'000;
  Clock clock_ = [this] { return now_; };
  TempDir dir_;
};

TEST_F(SessionsTest, TokenAndCodeEachLetOnePhoneInOnce) {
  Sessions sessions(clock_);
  sessions.load(dir_.path());
  sessions.newPairing();
  const std::string token = sessions.pairingToken();
  ASSERT_EQ(sessions.pairingCode().size(), 6u);
  const std::string phone = pairByToken(sessions, token);
  ASSERT_EQ(phone.size(), 64u);
  EXPECT_TRUE(sessions.isValid(phone));
  EXPECT_EQ(pairByToken(sessions, token), "");  // spent
  EXPECT_EQ(sessions.pairingCode(), "");        // one pairing, either way

  sessions.newPairing();
  const std::string code = sessions.pairingCode();
  const std::string second = pairByCode(sessions, code);
  ASSERT_FALSE(second.empty());
  EXPECT_NE(second, phone);
  EXPECT_EQ(pairByCode(sessions, code), "");
  EXPECT_EQ(sessions.count(), 2u);
  EXPECT_FALSE(sessions.isValid(std::string(64, '0')));
}

TEST_F(SessionsTest, PairingLapsesAfterFiveMinutesOrTwentyWrongCodes) {
  Sessions sessions(clock_);
  sessions.load(dir_.path());
  sessions.newPairing();
  std::string token = sessions.pairingToken();
  now_ += Sessions::kPairingLifetimeMs;
  EXPECT_EQ(pairByToken(sessions, token), "");
  EXPECT_EQ(sessions.pairingCode(), "");

  sessions.newPairing();
  token = sessions.pairingToken();
  const std::string code = sessions.pairingCode();
  const std::string wrong = code == "000000" ? "000001" : "000000";
  for (int i = 0; i < Sessions::kCodeTriesAllowed; ++i)
    EXPECT_EQ(pairByCode(sessions, wrong), "");
  EXPECT_EQ(pairByCode(sessions, code), "");  // void after twenty wrong tries
  EXPECT_EQ(sessions.count(), 0u);
}

TEST_F(SessionsTest, FileIsPrivateSurvivesARestartAndForgetAllEmptiesIt) {
  std::string phone;
  {
    Sessions sessions(clock_);
    sessions.load(dir_.path());
    sessions.newPairing();
    phone = pairByToken(sessions, sessions.pairingToken());
    ASSERT_FALSE(phone.empty());
  }
  struct stat st {};
  ASSERT_EQ(stat(dir_.file(Sessions::kFileName).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(test::readFile(dir_.file(Sessions::kFileName)).find(phone), std::string::npos);  // only its hash

  Sessions again(clock_);
  again.load(dir_.path());
  EXPECT_TRUE(again.isValid(phone));
  EXPECT_TRUE(again.forgetAll());
  EXPECT_FALSE(again.isValid(phone));
  Sessions third(clock_);
  third.load(dir_.path());
  EXPECT_EQ(third.count(), 0u);
  EXPECT_FALSE(third.isValid(phone));
}

TEST_F(SessionsTest, PairingThatCannotBeStoredIsNotSpent) {
  const std::string folder = dir_.path() + "not-yet/";
  Sessions sessions(clock_);
  sessions.load(folder);
  sessions.newPairing();
  const std::string token = sessions.pairingToken();
  std::string session;
  EXPECT_EQ(sessions.pairWithToken(token, session), Sessions::Pairing::NotStored);
  EXPECT_EQ(session, "");
  EXPECT_EQ(sessions.count(), 0u);
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  EXPECT_EQ(sessions.pairWithToken(token, session), Sessions::Pairing::Paired);
  EXPECT_TRUE(sessions.isValid(session));
}

TEST_F(SessionsTest, DamagedFileLoadsAsNoSessions) {
  const std::string good = "PlinkaRemoteSessions 1\n" + std::string(64, 'a') + "\n";
  const std::string cases[] = {
      "",
      "garbage",
      "PlinkaRemoteSessions 2\n" + std::string(64, 'a') + "\n",
      good.substr(0, good.size() - 1),     // cut short
      good + std::string(63, 'b') + "\n",  // a short hash
      good + std::string(64, 'G') + "\n",  // not hex
      good + std::string(100000, 'a'),     // far too large
  };
  for (const std::string& bytes : cases) {
    test::writeFile(dir_.file(Sessions::kFileName), bytes);
    Sessions sessions(clock_);
    sessions.load(dir_.path());
    EXPECT_EQ(sessions.count(), 0u) << bytes.substr(0, 40);
  }
  // A link or a FIFO in the file's place is not followed or opened.
  unlink(dir_.file(Sessions::kFileName).c_str());
  test::writeFile(dir_.file("elsewhere"), good);
  ASSERT_EQ(symlink(dir_.file("elsewhere").c_str(), dir_.file(Sessions::kFileName).c_str()), 0);
  Sessions linked(clock_);
  linked.load(dir_.path());
  EXPECT_EQ(linked.count(), 0u);
  unlink(dir_.file(Sessions::kFileName).c_str());
  ASSERT_EQ(mkfifo(dir_.file(Sessions::kFileName).c_str(), 0600), 0);
  Sessions fifo(clock_);
  fifo.load(dir_.path());
  EXPECT_EQ(fifo.count(), 0u);
  // A good file loads.
  unlink(dir_.file(Sessions::kFileName).c_str());
  test::writeFile(dir_.file(Sessions::kFileName), good);
  Sessions fine(clock_);
  fine.load(dir_.path());
  EXPECT_EQ(fine.count(), 1u);
}

}  // namespace
}  // namespace plinka::remote
