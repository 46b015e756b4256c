// The track writers of a movie build: RTP packets of one track in, QuickTime samples out. Each
// writer keeps its media in a temporary file (the output path + ".ado" for sound, + ".vdo" for
// video) that begins with a `wide` atom and an `mdat` header; samples follow from offset 16.
//
// Interleaved frame: "$", channel, 16-bit length, then one RTP packet: byte 1 bit 7 the marker,
// bytes 2-3 the sequence number, 4-7 the timestamp, 8-11 the SSRC, the payload from byte 12
// (behind any CSRC list and header extension). Packets of a frame are collected by the frame
// assembler (in order, up to 1000; a gap drops the frame, a marker bit ends it) and then cut by
// the payload format into samples; the first usable packet builds the sample description.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "libs/moviebuild/MovieAtoms.h"
#include "libs/moviebuild/SessionDump.h"

class TRtpFrameAssembler {
 public:
  void Start(bool haveSeq, uint16_t expected);
  // Takes one packet (the whole interleaved frame). True when a frame is complete: Packets()
  // then holds it, to be taken and cleared.
  bool Add(const uint8_t* frame, size_t n);
  std::vector<std::vector<uint8_t>>& Packets() { return packets_; }
  static constexpr size_t kMaxPackets = 1000;

 private:
  bool inSync_ = true;
  bool first_ = false;
  uint16_t expected_ = 0;
  std::vector<std::vector<uint8_t>> packets_;
};

// The RTP payload of an interleaved frame (behind CSRCs, extension and without padding); false
// when the packet is too short.
bool RtpPayload(const uint8_t* frame, size_t n, const uint8_t*& payload, size_t& len);

class TTrackWriter {
 public:
  TTrackWriter(const TTrackParams& p, std::string mediaPath);
  virtual ~TTrackWriter();
  TTrackWriter(const TTrackWriter&) = delete;
  TTrackWriter& operator=(const TTrackWriter&) = delete;

  // One interleaved frame of the track's RTP channel.
  void Packet(const uint8_t* frame, size_t n);
  // The data file has ended.
  virtual void EndOfData() {}
  bool Built() const { return built_; }
  bool Failed() const { return failed_; }
  uint64_t MediaBytes() const { return written_; }  // the media behind the 16-byte head
  const TTrackParams& Params() const { return p_; }
  const std::string& MediaPath() const { return path_; }
  std::FILE* File() { return file_; }
  // The span of the RTP timestamps seen, in seconds (for an open range).
  double TimestampSeconds() const;
  // Closes the media file (flushing it); false when a write failed.
  bool Close();
  TTrackAtoms Atoms;

 protected:
  // A packet's payload after assembly; the handler builds the entry, writes media, ends samples.
  virtual void Handle(const uint8_t* rtp, size_t n, const uint8_t* payload, size_t len) = 0;
  // Writes the `wide` atom and the `mdat` header, then the entry counts as built.
  void BeginMedia(std::string entry);
  void Write(const uint8_t* p, size_t n);
  void Write(const std::string& s) { Write(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }
  static bool Marker(const uint8_t* rtp) { return (rtp[1] & 0x80) != 0; }
  static uint32_t Timestamp(const uint8_t* rtp) {
    return (uint32_t(rtp[4]) << 24) | (uint32_t(rtp[5]) << 16) | (uint32_t(rtp[6]) << 8) | rtp[7];
  }

  TTrackParams p_;
  uint64_t mediaBytes_ = 0;   // sample bytes written (counted when a sample ends for video)
  uint64_t written_ = 0;      // bytes written behind the 16-byte head

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
  bool built_ = false;
  bool failed_ = false;
  TRtpFrameAssembler assembler_;
  bool haveTs_ = false;
  uint32_t firstTs_ = 0, lastTs_ = 0;
};

class TAudioTrackWriter : public TTrackWriter {
 public:
  using TTrackWriter::TTrackWriter;
  void EndOfData() override;
  // The sample tables and durations; length is the presentation length in seconds.
  void Finish(double length);
  // MPEG-4 audio access units (Finish moves them into the atoms)
  std::vector<uint32_t> AuSizes, AuOffsets;

 protected:
  void Handle(const uint8_t* rtp, size_t n, const uint8_t* payload, size_t len) override;

 private:
  void HandleQuickTime(const uint8_t* payload, size_t len);
  void HandleQdm2(const uint8_t* rtp, const uint8_t* payload, size_t len);
  void HandleAac(const uint8_t* payload, size_t len);
  void FlushQdm2();
  // The sample description's ratio of samples to bytes.
  double SamplesPerByte() const;
  bool ulaw_ = false;
  uint32_t samplesPerPacket_ = 0, bytesPerFrame_ = 0;
  // QDM2: payloads stored per RTP timestamp, cut into blocks of blockSize_ bytes.
  uint32_t blockSize_ = 0;
  std::vector<std::vector<uint8_t>> qdm2_;
  uint32_t qdm2Ts_ = 0;
  uint64_t pendingAu_ = 0;    // bytes still to come of an access unit cut over packets
};

class TVideoTrackWriter : public TTrackWriter {
 public:
  using TTrackWriter::TTrackWriter;
  // The sample tables; durationMovie is the movie duration (1/600 s) the track takes.
  void Finish(uint32_t durationMovie);
  // The samples so far, 4 bytes each per table; Finish moves them into the atoms.
  std::vector<uint32_t> Sizes, Offsets, Sync;

 protected:
  void Handle(const uint8_t* rtp, size_t n, const uint8_t* payload, size_t len) override;

 private:
  void EndSample();
  // Writes the length of the fragmented NAL unit being reassembled into its place.
  void FinishUnit();
  void Collect(const uint8_t* p, size_t n);
  uint64_t sample_ = 0;       // bytes of the sample being collected
  bool open_ = false;         // a sample is being collected
  bool sync_ = false;         // it is a sync sample
  long fuLengthAt_ = -1;      // H.264: the file position of the NAL length being reassembled
  uint32_t fuLength_ = 0;
};

// The QDM2 blocks of one RTP timestamp's payloads (sub-packets interleaved into blocks of
// blockSize bytes, each with its header and checksum).
std::vector<std::string> Qdm2Blocks(const std::vector<std::vector<uint8_t>>& payloads, uint32_t blockSize);
// The h263 picture size for a clip rectangle: fitted to 352 x 288 when it does not fit.
void H263Size(uint32_t w, uint32_t h, uint32_t& outW, uint32_t& outH);
