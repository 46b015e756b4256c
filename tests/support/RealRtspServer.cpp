/*
 * Plays the server side of a RealMedia session over RTSP, with the description, stream data and
 * timing taken from a parsed file. Serve answers one connection's requests in a loop and checks
 * the client's headers against what it announced earlier; PLAY hands over to SendData, which
 * streams RDT frames on the same connection and finishes with an end packet. Options bend this
 * path: authentication, pacing, small writes, a cut after some packets, or a SMIL text in place of
 * the media. What clients sent and got wrong is collected under one mutex for the test to read.
 */
#include "tests/support/RealRtspServer.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "RealChallenge.h"
#include "app/engine/Base64.h"
#include "platform/Strings.h"

namespace testsupport {

namespace {

std::string Header(const std::string& head, const std::string& name) {
  // The line break in front of the name lets it match only at the start of a line, not inside
  // another header's value. The search runs on lower-case text, but the value is cut from head and
  // keeps its case.
  const std::string lower = LowerCase(head), key = "\r\n" + LowerCase(name) + ":";
  const size_t p = lower.find(key);
  if (p == std::string::npos) return {};
  const size_t s = p + key.size(), e = head.find("\r\n", s);
  return Trim(head.substr(s, e - s));
}

std::string Be16(uint32_t v) { return std::string{char(v >> 8), char(v)}; }
std::string Be32(uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

// Wraps a video stream's type-specific data: the rule count, one header number per rule, the
// header count of 1, then the header behind its 4-byte length. A 34-byte header gives 50 bytes.
std::string Mlti(const std::string& header) {
  // Two rules, both mapped to header 0.
  return "MLTI" + Be16(2) + Be16(0) + Be16(0) + Be16(1) + Be32(uint32_t(header.size())) + header;
}

}  // namespace

RealRtspServer::RealRtspServer(std::string rm, Options options, int timeLimitMs)
    : LoopbackServer(timeLimitMs), rm_(std::move(rm)), o_(std::move(options)) {
  // Parsed once here; the connections only read it afterwards, so it needs no lock.
  file_ = ReadRealMedia(rm_);
  if (!o_.etag.empty()) etag_ = o_.etag;
}

// Stop is called here because Serve uses members of this class, which are already destroyed when
// the base class destructor runs.
RealRtspServer::~RealRtspServer() { Stop(); }

std::string RealRtspServer::Url() const { return "rtsp://127.0.0.1:" + std::to_string(port()) + o_.path; }

// Serve adds these bytes only after the client has closed a connection whose data went out
// completely, so the result is empty before that and lacks connections that were cut.
std::string RealRtspServer::SentDuringData() const {
  std::lock_guard<std::mutex> l(mu_);
  return duringData_;
}

std::vector<std::string> RealRtspServer::Requests() const {
  std::lock_guard<std::mutex> l(mu_);
  return requests_;
}
std::vector<std::string> RealRtspServer::Answers() const {
  std::lock_guard<std::mutex> l(mu_);
  return answers_;
}
std::vector<std::string> RealRtspServer::Complaints() const {
  std::lock_guard<std::mutex> l(mu_);
  return complaints_;
}
// Counts packets over all connections as they are put into the buffer, before the write, so
// packets of a failed write are included. SMIL text is not counted.
int RealRtspServer::PacketsSent() const {
  std::lock_guard<std::mutex> l(mu_);
  return sent_;
}
int RealRtspServer::PlayCount() const {
  std::lock_guard<std::mutex> l(mu_);
  return plays_;
}
// Takes the mutex itself, so it must not be called with mu_ held: std::mutex cannot be locked
// twice by one thread.
void RealRtspServer::Complain(const std::string& what) {
  std::lock_guard<std::mutex> l(mu_);
  complaints_.push_back(what);
}

// With a SMIL text the description is a fixed one of a single event stream; otherwise it is
// derived from the parsed file, one media section per stream.
std::string RealRtspServer::Sdp() const {
  if (!o_.smil.empty())
    return "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=smil\r\nt=0 0\r\na=StreamCount:integer;1\r\na=LiveStream:integer;0\r\n"
           "m=application 0 RTP/AVP 101\r\na=control:streamid=0\r\na=length:npt=0\r\na=rtpmap:101 x-pn-realevent/1000\r\n"
           "a=mimetype:string;\"application/smil\"\r\na=StreamName:string;\"SMIL\"\r\n";
  std::string s = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=" + file_.title + "\r\ni=" + file_.author + "\r\nc=IN IP4 0.0.0.0\r\nt=0 0\r\n";
  s += "a=SdpplinVersion:1610641560\r\n";
  s += "a=StreamCount:integer;" + std::to_string(file_.streams.size()) + "\r\n";
  s += "a=Title:buffer;\"" + Base64Encode(file_.title) + "\"\r\n";
  s += "a=Author:buffer;\"" + Base64Encode(file_.author) + "\"\r\n";
  s += "a=Copyright:buffer;\"" + Base64Encode(file_.copyright) + "\"\r\n";
  s += std::string("a=LiveStream:integer;") + (o_.live ? "1" : "0") + "\r\n";
  // The file counts milliseconds and the description seconds, so 3000 becomes 3.000. A live stream
  // has no end, so the range here and the lengths below are left out.
  if (!o_.live) s += "a=range:npt=0-" + FormatFloat("0.000", file_.duration / 1000.0) + "\r\n";
  for (size_t n = 0; n < file_.streams.size(); ++n) {
    const RmStream& st = file_.streams[n];
    s += std::string("m=") + (st.audio() ? "audio" : "video") + " 0 RTP/AVP 101\r\n";
    // Whole kilobits, with 1 added so that the division does not understate the rate: 150000 gives
    // 151.
    s += "b=AS:" + std::to_string(st.maxBitRate / 1000 + 1) + "\r\n";
    // The position in the list, not the file's own stream number; SETUP checks the id against the
    // same list.
    s += "a=control:streamid=" + std::to_string(n) + "\r\n";
    if (!o_.live) s += "a=length:npt=" + FormatFloat("0.000", st.duration / 1000.0) + "\r\n";
    s += std::string("a=rtpmap:101 ") + (st.audio() ? "x-pn-realaudio" : "x-pn-realvideo") + "/1000\r\n";
    s += "a=fmtp:101 \r\n";
    s += "a=mimetype:string;\"" + st.mime + "\"\r\n";
    s += "a=MaxBitRate:integer;" + std::to_string(st.maxBitRate) + "\r\n";
    s += "a=AvgBitRate:integer;" + std::to_string(st.avgBitRate) + "\r\n";
    s += "a=MaxPacketSize:integer;" + std::to_string(st.maxPacketSize) + "\r\n";
    s += "a=AvgPacketSize:integer;" + std::to_string(st.avgPacketSize) + "\r\n";
    s += "a=Preroll:integer;" + std::to_string(st.preroll) + "\r\n";
    s += "a=ActualPreroll:integer;" + std::to_string(st.preroll) + "\r\n";
    s += "a=StartTime:integer;0\r\n";
    s += "a=StreamName:string;\"" + st.name + "\"\r\n";
    const std::string opaque = st.audio() ? st.typeSpecific : Mlti(st.typeSpecific);
    s += "a=OpaqueData:buffer;\"" + Base64Encode(opaque) + "\"\r\n";
    // Two rules, numbered 0 and 1: the rule bit in the RDT header refers to them, and the client
    // subscribes to them by number.
    s += "a=ASMRuleBook:string;\"Marker=0;Marker=1;\"\r\n";
  }
  return s;
}

// Packs one packet as an interleaved frame on channel 0 with a 10-byte RDT header. Stream 1, key
// frame, sequence 5 starts with 0x42, 00 05, 0x02; the rule bit is 0 for a key frame and 1 for
// others. A payload of 500 bytes gives a frame length of 510, or 513 with the status packet in
// front. Stream numbers are cut to 5 bits.
std::string RealRtspServer::RdtFrameOf(const RmPacket& p, uint16_t seq, bool statusInFront) {
  std::string rdt;
  if (statusInFront) rdt += std::string("\x00\xff\x03", 3);
  rdt += char(0x40 | (p.stream & 0x1f) << 1);
  rdt += Be16(seq);
  rdt += char((p.stream & 0x1f) << 1 | ((p.flags & 2) ? 0 : 1));
  rdt += Be32(p.timestamp);
  rdt += Be16(seq);
  rdt += p.payload;
  return std::string("$\x00", 2) + Be16(uint32_t(rdt.size())) + rdt;
}

std::string RealRtspServer::Frame(size_t packet, uint16_t seq) const {
  // Every third packet has a status packet in front of it inside the same frame.
  return RdtFrameOf(file_.packets[packet], seq, packet % 3 == 2);
}

// Returns true only when the end packet has been written; after a stop, a cut or a failed write
// Serve gives up the connection. pending may arrive holding the PLAY reply, which then leaves in
// the same write as the first data.
bool RealRtspServer::SendData(FixtureConn& c, int index, int64_t startMs, std::string pending) {
  if (!o_.smil.empty()) {
    // The text in RDT packets of 40 bytes each, then the end packet.
    uint16_t seq = 0;
    // A text of 100 bytes goes out as 40, 40 and 20 bytes with sequence numbers 0, 1 and 2.
    for (size_t at = 0; at < o_.smil.size(); at += 40) {
      RmPacket p;
      p.payload = o_.smil.substr(at, 40);
      p.flags = 2;
      pending += RdtFrameOf(p, seq++, false);
    }
    // The length is passed because the literal contains zero bytes: 4 bytes of frame header and
    // the 11 bytes that its length field announces.
    pending += std::string("$\x00\x00\x0b\x82\xff\x00\x00\x00\x00\x00\x00\x00\x00\x00", 15);
    return c.Write(pending);
  }
  // Each stream has its own sequence, starting at 0 as the PLAY reply announces. The mask of 31
  // below keeps the index inside the array.
  uint16_t seq[32] = {};
  // Skips to the first packet in file order that is not earlier than startMs: for 1500, packets at
  // 1400, 1500 and 1600 start with the second. A start behind the last packet sends just the end
  // packet.
  size_t first = 0;
  while (first < file_.packets.size() && int64_t(file_.packets[first].timestamp) < startMs) ++first;
  const auto begin = std::chrono::steady_clock::now();
  uint64_t bytes = 0;
  int sentHere = 0;
  // With a piece size the bytes are cut without regard to frame borders, so the client has to join
  // frames across reads: 1450 bytes in pieces of 100 make 15 writes.
  auto write = [&](const std::string& b) {
    if (o_.pieceSize == 0) return c.Write(b);
    for (size_t at = 0; at < b.size(); at += o_.pieceSize)
      if (!c.Write(b.substr(at, o_.pieceSize))) return false;
    return true;
  };
  for (size_t k = first; k < file_.packets.size(); ++k) {
    if (stopping()) return false;
    // Only the connection with index 0 is cut, so a client that connects again gets the rest.
    if (index == 0 && o_.cutAfterPackets >= 0 && sentHere == o_.cutAfterPackets) {
      // Sent before the cut, so that exactly cutAfterPackets packets go out, even if they had not
      // yet filled a buffer.
      if (!pending.empty()) write(pending);
      if (o_.brokenAtCut) {
        // This text does not begin with the "$" of a frame. The close is then left to the client,
        // instead of ending the connection under it.
        write("this is no frame at all\r\n\r\n");
        c.WaitPeerClose();
      }
      return false;
    }
    // Added between two packets, where pending ends with a whole frame, so the request does not
    // split one.
    if (int(k) == o_.inBandRequestAt) pending += "SET_PARAMETER rtsp://127.0.0.1/ RTSP/1.0\r\nCSeq: 41\r\nPing: Pong\r\n\r\n";
    const int s = file_.packets[k].stream & 31;
    pending += Frame(k, seq[s]++);
    ++sentHere;
    {
      // The inner block releases the mutex before the write, which can block; the getters stay
      // usable meanwhile.
      std::lock_guard<std::mutex> l(mu_);
      ++sent_;
    }
    // Frames are gathered to at least 1400 bytes per write; the last packet flushes whatever there
    // is.
    if (pending.size() >= 1400 || k + 1 == file_.packets.size()) {
      bytes += pending.size();
      if (!write(pending)) return false;
      pending.clear();
      if (o_.bytesPerSecond > 0) {
        // The due time follows from all bytes since the start, not from the last write, so small
        // delays do not add up. At 50000 bytes per second, 100000 bytes are due 2 s after begin.
        const auto due = begin + std::chrono::microseconds(bytes * 1000000 / uint64_t(o_.bytesPerSecond));
        // Pacing is a bounded sleep of the fixture's own thread, not a poll.
        if (due > std::chrono::steady_clock::now()) std::this_thread::sleep_until(due);
      }
    }
  }
  pending += std::string("$\x00\x00\x0b\x82\xff\x00\x00\x00\x00\x00\x00\x00\x00\x00", 15);
  return write(pending);
}

// Handles one connection until it ends, TEARDOWN arrives or PLAY has run. Authorisation and
// subscription are local, so a client that connects again has to go through both once more.
void RealRtspServer::Serve(FixtureConn& c, int index) {
  std::string session = etag_;
  bool authorised = o_.auth == 0;
  bool subscribed = false;
  for (;;) {
    std::string head;
    if (!c.ReadUntil("\r\n\r\n", head)) return;
    // Answers to our own server requests.
    if (head.compare(0, 5, "RTSP/") == 0) {
      std::lock_guard<std::mutex> l(mu_);
      answers_.push_back(head);
      continue;
    }
    {
      std::lock_guard<std::mutex> l(mu_);
      requests_.push_back(head);
    }
    const std::string method = head.substr(0, head.find(' '));
    const std::string cseq = Header(head, "CSeq");
    // Every reply repeats the request's CSeq, and Content-Length appears only with a body. The
    // callers' extra lines must each end with a line break, since the blank line follows directly.
    auto reply = [&](const std::string& status, const std::string& extra, const std::string& body = "") {
      std::string r = "RTSP/1.0 " + status + "\r\nCSeq: " + cseq + "\r\nDate: Thu, 31 Dec 2026 12:00:00 GMT\r\n" + extra;
      if (!body.empty()) r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
      return r + "\r\n" + body;
    };
    if (method == "OPTIONS") {
      c.Write(reply("200 OK", "Server: " + o_.serverLine + "\r\nPublic: OPTIONS, DESCRIBE, ANNOUNCE, PLAY, SETUP, GET_PARAMETER, SET_PARAMETER, TEARDOWN\r\n"
                              "RealChallenge1: " + challenge_ + "\r\nStatsMask: 3\r\n"));
    } else if (method == "DESCRIBE") {
      const std::string auth = Header(head, "Authorization");
      if (o_.auth == 1) {
        authorised = auth == "Basic " + Base64Encode(o_.user + ":" + o_.password);
      } else if (o_.auth == 2) {
        const std::string text = "realm=\"ftp.ContentRealm\", nonce=\"" + nonce_ + "\"";
        // The whole header line is compared, so the order and spacing of its fields count as well
        // as the response.
        const std::string want = "RN5 username=\"" + o_.user + "\", GUID=\"00000000-0000-0000-0000-000000000000\",realm=\"ftp.ContentRealm\",nonce=\"" +
                                 nonce_ + "\",response=\"" + RealRn5Response(text, o_.user, o_.password) + "\"";
        authorised = auth == want;
        // A missing header is no complaint: the client learns the nonce from the 401 reply and can
        // only answer it in its next DESCRIBE.
        if (!auth.empty() && !authorised) Complain("RN5 line: " + auth + " wanted " + want);
      }
      if (!authorised) {
        const std::string how = o_.auth == 2 ? "WWW-Authenticate: RN5 realm=\"ftp.ContentRealm\", nonce=\"" + nonce_ + "\"\r\n"
                                             : "WWW-Authenticate: Basic realm=\"ftp.ContentRealm\"\r\n";
        c.Write(reply("401 Unauthorized", how));
        // The connection stays open, so the client can repeat the request on it.
        continue;
      }
      const std::string base = "rtsp://127.0.0.1:" + std::to_string(port()) + o_.path + "/";
      c.Write(reply("200 OK", "Server: " + o_.serverLine + "\r\nETag: " + etag_ + "\r\nSession: " + etag_ + "\r\nContent-Base: " + base +
                                  "\r\nVary: User-Agent, ClientID\r\nContent-Type: application/sdp\r\n" +
                                  (o_.alert.empty() ? std::string() : "Alert: " + o_.alert + "\r\n"),
                    Sdp()));
    } else if (method == "SETUP") {
      const size_t sid = head.find("/streamid=");
      // The id is the single character behind the 10 characters of "/streamid="; a missing or
      // non-numeric one becomes -1 and is refused.
      const int n = sid == std::string::npos ? -1 : StrToIntDef(head.substr(sid + 10, 1), -1);
      bool ok = n >= 0 && size_t(n) < file_.streams.size();
      if (ok && n == 0) {
        const std::string resp = RealChallengeResponse(challenge_);
        std::string sd;
        // The check value is every fourth character of the response's first 32, at 0, 4 and so on
        // up to 28, which makes 8 characters.
        for (size_t i = 0; i < 32; i += 4) sd += resp[i];
        const std::string got = Header(head, "RealChallenge2");
        if (o_.checkChallenge && got != resp + ", sd=" + sd) {
          Complain("RealChallenge2: " + got);
          ok = false;
        }
        // The first stream's SETUP is tied to the description by its ETag; the later ones have to
        // name the session instead.
        if (Header(head, "If-Match") != etag_) {
          Complain("If-Match: " + Header(head, "If-Match"));
          ok = false;
        }
      } else if (ok && Header(head, "Session") != session) {
        Complain("Session: " + Header(head, "Session"));
        ok = false;
      }
      if (!ok) {
        c.Write(reply("454 Session Not Found", ""));
        continue;
      }
      c.Write(reply("200 OK", "Session: " + session + ";timeout=80\r\nTransport: x-pn-tng/tcp;interleaved=0\r\n"));
    } else if (method == "SET_PARAMETER") {
      const std::string sub = Header(head, "Subscribe");
      subscribed = !sub.empty();
      // Each stream of the file must be named with a rule. With two streams, a line that has only
      // "stream=0;rule=0" is refused with 451.
      for (size_t n = 0; n < file_.streams.size(); ++n)
        if (sub.find("stream=" + std::to_string(n) + ";rule=") == std::string::npos) subscribed = false;
      if (!sub.empty() && !subscribed) Complain("Subscribe: " + sub);
      c.Write(reply(sub.empty() || subscribed ? "200 OK" : "451 Parameter Not Understood", "Session: " + session + "\r\n"));
    } else if (method == "PLAY") {
      // Only noted: the data is sent anyway, so the test sees the complaint and not a stalled
      // client.
      if (!subscribed) Complain("PLAY without Subscribe");
      const std::string range = Header(head, "Range");
      int64_t startMs = 0;
      const size_t eq = range.find("npt=");
      // The start is the text between "npt=" and the dash: "npt=1.5-" gives 1500 ms. Without a
      // range, or with an unreadable number, play starts at 0.
      if (eq != std::string::npos) startMs = int64_t(StrToFloatDef(range.substr(eq + 4, range.find('-', eq) - eq - 4), 0) * 1000);
      {
        std::lock_guard<std::mutex> l(mu_);
        ++plays_;
      }
      const std::string r = reply("200 OK", "Session: " + session + "\r\nRTP-Info: url=" + Url() + "/streamid=0;seq=0;rtptime=0\r\n");
      // With playDataWithReply the reply is not written here but passed to SendData as the
      // beginning of its buffer.
      if (!o_.playDataWithReply && !c.Write(r)) return;
      // Marks where the requests end in the connection's input, so that only bytes read after PLAY
      // are kept below.
      const size_t atPlay = c.received.size();
      if (!SendData(c, index, o_.live ? 0 : startMs, o_.playDataWithReply ? r : "")) return;
      // The client closes the connection when it has the end packet.
      c.WaitPeerClose();
      // Locked only after the wait for the client's close, or the getters would block for as long
      // as the client stays.
      std::lock_guard<std::mutex> l(mu_);
      duringData_ += c.received.substr(atPlay);
      return;
    } else if (method == "TEARDOWN") {
      c.Write(reply("200 OK", ""));
      return;
    } else {
      // An unknown method does not end the session; the loop goes on to the next request.
      c.Write(reply("405 Method Not Allowed", ""));
    }
  }
}

}  // namespace testsupport
