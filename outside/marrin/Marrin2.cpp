// libMarrin2.so: GetResponse, the RN5 authorization response from the three challenge texts (the
// challenge, the user name and the password, up to 100 characters each).
#include <cstring>

#include "RealChallenge.h"

namespace {
std::string Text100(const char* s) { return s ? std::string(s, strnlen(s, 100)) : std::string(); }
}  // namespace

extern "C" __attribute__((visibility("default"))) const char* GetResponse(const char* challenge1, const char* challenge2,
                                                                        const char* challenge3) {
  static thread_local std::string response;
  response = RealRn5Response(Text100(challenge1), Text100(challenge2), Text100(challenge3));
  return response.c_str();
}
