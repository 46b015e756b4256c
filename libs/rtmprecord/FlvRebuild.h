// Recorded payloads turned into media files: an HTTP body joined in TCP order (chunked transfer
// coding undone), the server side of an RTMP session joined the same way, and that RTMP chunk
// stream converted into an FLV file. Shared by the recording library's rebuild worker and by the
// stand-in of the outside RTMP file builder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "libs/rtmprecord/StreamJoin.h"

namespace ravelin {

struct TJoinResult {
  bool Ok = false;        // the files could be read and the output written
  bool Gap = false;       // a segment was missing: the output ends (RTMP) or jumps (HTTP) there
  int64_t Written = 0;    // bytes written to the output
};

// Data file: the 5-byte header ("BRD", kind, 0) then payloads; entries sorted by sequence.
// The HTTP body: a first payload that begins with "HTTP/" is the reply header and is skipped;
// a body that begins with a chunk line "2000" CR LF is decoded as chunked transfer coding;
// segments already written are dropped whatever their place; a body that carries 6 bytes before
// "FLV" loses them.
TJoinResult RebuildHttpBody(const std::string& dataPath, const std::vector<TIndexEntry>& entries,
                            const std::string& outPath);
// The server's TCP stream of an RTMP recording, in order, into outPath; a gap ends it.
TJoinResult JoinTcpStream(const std::string& dataPath, const std::vector<TIndexEntry>& entries,
                          const std::string& outPath);

struct TFlvResult {
  bool Ok = false;
  int64_t Bytes = 0;   // FLV bytes written
  int Tags = 0;        // audio, video and script tags written
  uint32_t ChunkSize = 0;  // the chunk size the stream was read with at the end
};
// Converts an RTMP chunk stream (the server side from any point after the handshake) to an FLV
// file: parsing starts at the first Set Chunk Size message (02 00 00 00 00 00 04 01) or, when
// there is none, 15 bytes before "onMetaData" with chunk size 128, then 4096, 1024, 2048 and 512
// while the output stays at most a tenth of the input. The file starts with the FLV header.
TFlvResult RtmpStreamToFlv(const std::string& streamPath, const std::string& flvPath);
// The same with the stream read in TCP order straight from a recording's data file (entries
// sorted by sequence, as JoinTcpStream joins them), so the stream is never written out.
TFlvResult RtmpRecordingToFlv(const std::string& dataPath, const std::vector<TIndexEntry>& entries,
                              const std::string& flvPath);
// What JoinTcpStream would write for these entries, found from the entries alone: Written is
// the stream's size, Gap whether it ends at a gap (Ok is always true).
TJoinResult PlanJoin(const std::vector<TIndexEntry>& entries);
// The same on bytes in memory; the FLV comes back in flv.
TFlvResult RtmpBytesToFlv(const std::string& stream, std::string& flv);

}  // namespace ravelin

namespace ravelin {
// What a recording's data file says about itself: "BRD", the kind byte (0 HTTP body, 1 RTMP), 0.
// -1 when it is not a data file.
int DataFileKind(const std::string& dataPath);

struct TRecordingResult {
  bool Ok = false;
  bool Gap = false;
  std::string Error;   // why nothing could be built
  TFlvResult Flv;
};
// How the server's stream reaches the conversion: joined in TCP order into outPath + ".tmp"
// (removed afterwards), or read in that order from the data file itself.
enum class TStreamPass { TemporaryFile, FromDataFile };
// An RTMP recording (data file + index file) to an FLV file at outPath. Needs at least two index
// entries and a stream of at least 1024 bytes.
TRecordingResult RebuildRtmpRecording(const std::string& dataPath, const std::string& indexPath,
                                      const std::string& outPath,
                                      TStreamPass pass = TStreamPass::TemporaryFile);
// The index entries of a file, sorted; empty when it cannot be read.
std::vector<TIndexEntry> ReadSortedIndex(const std::string& indexPath);
}  // namespace ravelin
