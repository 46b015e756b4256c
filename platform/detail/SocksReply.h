// The proxy's replies of a SOCKS 4/4A/5 negotiation, judged without a socket: TWSocket reads
// each reply in full (SocksReplySize bytes, or the size the head of a SOCKS 5 reply tells) and
// asks JudgeSocksReply what follows. The fuzz target feeds proxy bytes through the same steps.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform_detail {

// Where the client's side of the negotiation stands.
enum class TSocksPhase {
  None,       // no negotiation
  Greeting,   // SOCKS 5 methods offered: 2 bytes of reply
  Auth,       // SOCKS 5 user code and password sent: 2 bytes
  Request,    // SOCKS 4: the target's address is being looked up, nothing is read
  Reply4,     // SOCKS 4/4A request sent: 8 bytes
  ReplyHead,  // SOCKS 5 connect request sent: the first 5 bytes of the reply
  ReplyAddr,  // the rest of the SOCKS 5 reply (bound address and port)
};

// The longest reply of any phase: a SOCKS 5 head with a 255-byte host name and the port.
constexpr size_t kMaxSocksReply = 5 + 255 + 2;

// The bytes the reply of a phase has (for ReplyAddr the head's verdict tells it); 0 for the
// phases that read nothing.
size_t SocksReplySize(TSocksPhase phase);

struct TSocksVerdict {
  enum Next {
    Fail,         // error holds the socks... number of the fault
    SendRequest,  // send the connect request
    SendAuth,     // send user code and password
    ReadAddress,  // the reply goes on: read it up to need bytes in all (phase ReplyAddr)
    Done,         // the session is up
  };
  Next next = Fail;
  int error = 0;
  size_t need = 0;
};

// Judges the reply of phase, of SocksReplySize bytes (ReplyAddr: the whole reply, head
// included). usercodeOffered: the greeting offered user-code authentication. A reply of another
// length, or in a phase that reads nothing, breaks the protocol.
TSocksVerdict JudgeSocksReply(TSocksPhase phase, std::string_view reply, bool usercodeOffered);

}  // namespace platform_detail
