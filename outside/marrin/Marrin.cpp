// libMarrin.so: MD5SumFromChal, the RealChallenge2 response for a server's RealChallenge1 text.
#include "RealChallenge.h"

extern "C" __attribute__((visibility("default"))) const char* MD5SumFromChal(const char* challenge) {
  // The caller copies the text before its next call on the same thread.
  static thread_local std::string response;
  response = RealChallengeResponse(challenge ? challenge : "");
  return response.c_str();
}
