// The requests of a QuickTime session (DESCRIBE, one SETUP per track, PLAY, and the answer to a
// server's SET_PARAMETER) and the RTSP dialogue file ".hdr" that records them with their replies.
//
// ".hdr" is a text file of blocks, each "[" NAME ":" n "]" CR LF followed by n bytes: the block's
// lines, each ended by CR LF (n counts them, CR LF included). Names in the order a whole session
// writes them: DESCRIBE, DESCRIBE_R, SETUP, SETUP_R (per track), PLAY, PLAY_R. A request block
// holds the request lines without the empty line that ends the request on the wire; a reply
// block the reply lines as received (status, headers, for DESCRIBE the SDP lines).
//
// Pure but for AppendHdrBlock, which writes the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern const char kQtUserAgent[];  // "QuickTime/7.0.3 (qtver=7.0.3;os=Windows NT 5.0Service Pack 4)"

std::vector<std::string> QtDescribeLines(const std::string& url, int cseq, int bandwidthSetting);
// SETUP n (1-based) of the track at trackUrl (QtTrackUrl); from the second on with the session
// identifier (the Session value up to its first ";").
std::vector<std::string> QtSetupLines(const std::string& trackUrl, int cseq, int n, const std::string& sessionValue);
// PLAY with the whole Session value; a live stream (or an unknown length) asks "npt=0.0-".
std::vector<std::string> QtPlayLines(const std::string& url, int cseq, const std::string& sessionValue, bool live,
                                     int64_t timeLengthMs);
// The answer to a server's SET_PARAMETER request, with its CSeq.
std::string QtSetParameterAnswer(const std::string& url, int cseq, int bandwidthSetting,
                                 const std::string& sessionValue);

// The lines as sent: each ended by CR LF, and an empty line behind them.
std::string QtRequestText(const std::vector<std::string>& lines);
// One block of ".hdr".
std::string HdrBlock(const std::string& name, const std::vector<std::string>& lines);
// Writes one block: create makes the file anew, else the block is appended. Errors are ignored
// (false): the session goes on without the block.
bool AppendHdrBlock(const std::string& path, bool create, const std::string& name,
                    const std::vector<std::string>& lines);
