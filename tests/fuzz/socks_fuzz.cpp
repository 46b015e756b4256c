// What a SOCKS proxy answers comes from the network. Byte 0 picks the negotiation (SOCKS 5
// without and with user-code authentication, SOCKS 4, SOCKS 4A); the rest is the proxy's byte
// stream, read reply by reply as the socket reads it. Whatever the bytes: each reply is read
// whole and never beyond, the steps follow the protocol's order, a failure carries a SOCKS
// error number, and no reply asks for more than the longest one the protocol has.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/WSocket.h"
#include "platform/detail/SocksReply.h"
#include "tests/fuzz/support/FuzzWorld.h"

using platform_detail::JudgeSocksReply;
using platform_detail::kMaxSocksReply;
using platform_detail::SocksReplySize;
using platform_detail::TSocksPhase;
using platform_detail::TSocksVerdict;

using fuzz::Check;

namespace {

bool IsSocksError(int code) { return code >= socksProtocolError && code <= socksBadTarget; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int mode = data[0] % 4;
  const bool level5 = mode < 2;
  const bool usercode = mode == 1;
  const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);

  TSocksPhase phase = level5 ? TSocksPhase::Greeting : TSocksPhase::Reply4;
  size_t need = SocksReplySize(phase);
  std::string reply;
  size_t at = 0;
  int steps = 0;
  bool authSent = false;
  for (;;) {
    Check(need > reply.size() && need <= kMaxSocksReply);
    const size_t take = need - reply.size();
    if (stream.size() - at < take) return 0;  // the proxy closed before its reply was whole
    reply.append(stream.substr(at, take));
    at += take;

    // Any reply judged in any phase, whole or cut short, gives a verdict and no more.
    for (TSocksPhase p : {TSocksPhase::None, TSocksPhase::Greeting, TSocksPhase::Auth, TSocksPhase::Request,
                          TSocksPhase::Reply4, TSocksPhase::ReplyHead, TSocksPhase::ReplyAddr}) {
      const TSocksVerdict any = JudgeSocksReply(p, reply, usercode);
      if (any.next == TSocksVerdict::Fail) Check(IsSocksError(any.error));
    }
    const TSocksVerdict shortened = JudgeSocksReply(phase, std::string_view(reply).substr(0, reply.size() - 1), usercode);
    Check(shortened.next == TSocksVerdict::Fail && shortened.error == socksProtocolError);

    const TSocksVerdict v = JudgeSocksReply(phase, reply, usercode);
    Check(++steps <= 4);
    switch (v.next) {
      case TSocksVerdict::Fail:
        Check(IsSocksError(v.error));
        return 0;
      case TSocksVerdict::SendRequest:
        Check(level5 && (phase == TSocksPhase::Greeting || (phase == TSocksPhase::Auth && authSent)));
        phase = TSocksPhase::ReplyHead;
        need = SocksReplySize(phase);
        reply.clear();
        break;
      case TSocksVerdict::SendAuth:
        Check(usercode && phase == TSocksPhase::Greeting);
        authSent = true;
        phase = TSocksPhase::Auth;
        need = SocksReplySize(phase);
        reply.clear();
        break;
      case TSocksVerdict::ReadAddress:
        Check(phase == TSocksPhase::ReplyHead && v.need > reply.size());
        phase = TSocksPhase::ReplyAddr;
        need = v.need;
        break;
      case TSocksVerdict::Done:
        Check(level5 ? phase == TSocksPhase::ReplyAddr : phase == TSocksPhase::Reply4);
        return 0;
    }
  }
}
