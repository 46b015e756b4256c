// The movie header of a built QuickTime movie: one record per track with the values the atoms
// carry, serialised into the `moov` atom that is appended to the finished media file. Every
// integer is big-endian; sizes include the 8-byte atom header.
//
// moov: mvhd (108), then per present track (sound first, video second):
//   trak: tkhd (92), edts (36: elst with one entry), mdia:
//     mdhd (32), hdlr (48, "mhlr" soun/vide), minf: smhd (16) | vmhd (20), hdlr (48, "dhlr" alis),
//       dinf (36: dref with one alis entry), stbl: stsd, stts, stss (only when it has entries),
//       stsc, stsz, stco.
// moov is 116 + the tracks; trak 136 + mdia; mdia 88 + minf; minf 92 + media header + stbl.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Big-endian appenders.
void Put8(std::string& s, uint32_t v);
void Put16(std::string& s, uint32_t v);
void Put24(std::string& s, uint32_t v);
void Put32(std::string& s, uint32_t v);
// An atom: 32-bit size (8 + body), the type, the body.
std::string Atom(const char type[5], const std::string& body);

struct TTrackAtoms {
  bool Sound = true;
  uint32_t TrackId = 1;
  uint32_t Duration = 0;        // movie time scale (tkhd and elst)
  uint32_t MediaTimeScale = 600;
  uint32_t MediaDuration = 0;
  uint32_t Width = 0, Height = 0;  // integer parts of the 16.16 tkhd values
  std::string SampleEntry;      // the whole stsd entry, its size field included
  std::vector<std::pair<uint32_t, uint32_t>> Stts{{1, 1}};  // (count, duration)
  std::vector<uint32_t> Stss;   // 1-based sync sample numbers; empty: no stss atom
  std::vector<uint32_t> Stsc{1, 1, 1};  // triples (first chunk, samples per chunk, description id)
  uint32_t StszSampleSize = 1;
  uint32_t StszCount = 1;
  std::vector<uint32_t> StszSizes;  // when StszSampleSize is 0
  std::vector<uint32_t> Stco{0};
};

struct TMovieAtoms {
  uint32_t Duration = 0;  // 1/600 s
  TTrackAtoms* Sound = nullptr;
  TTrackAtoms* Video = nullptr;
};

// trunc(600 x seconds), 0 for what is no positive length.
uint32_t MovieDurationOf(double seconds);
// The `moov` atom; empty when the movie has no track.
std::string MoovAtom(const TMovieAtoms& m);
