// Runs one write of the remote's sessions file, for the fault-injection test:
//   sessions_driver FOLDER pair     pairs a phone; prints its token; exit 0
//                                   when it was stored, 1 when not
//   sessions_driver FOLDER forget   revokes every phone; exit 0 when the file
//                                   was rewritten, 1 when not
#include "remote/sessions.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 3)
    return 2;
  plinka::remote::Sessions sessions;
  sessions.load(argv[1]);
  if (std::strcmp(argv[2], "pair") == 0) {
    sessions.newPairing();
    std::string token;
    const auto result = sessions.pairWithToken(sessions.pairingToken(), token);
    std::printf("%s\n", token.c_str());
    return result == plinka::remote::Sessions::Pairing::Paired ? 0 : 1;
  }
  if (std::strcmp(argv[2], "forget") == 0)
    return sessions.forgetAll() ? 0 : 1;
  return 2;
}
