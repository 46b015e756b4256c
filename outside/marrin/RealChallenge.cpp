#include "RealChallenge.h"

extern "C" {
#include <libavutil/md5.h>
}

namespace {

std::string Md5Hex(const std::string& text) {
  uint8_t sum[16];
  av_md5_sum(sum, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  static const char kHex[] = "0123456789abcdef";
  std::string s;
  for (uint8_t b : sum) {
    s += kHex[b >> 4];
    s += kHex[b & 15];
  }
  return s;
}

}  // namespace

std::string RealChallengeResponse(const std::string& challenge1) { return Md5Hex("RealChallenge2:" + challenge1); }

std::string RealRn5Response(const std::string& challenge, const std::string& user, const std::string& password) {
  return Md5Hex("RN5:" + challenge + ":" + user + ":" + password);
}
