#include "libs/moviebuild/MovieAtoms.h"

#include <cmath>

void Put8(std::string& s, uint32_t v) { s += char(v & 0xFF); }
void Put16(std::string& s, uint32_t v) {
  Put8(s, v >> 8);
  Put8(s, v);
}
void Put24(std::string& s, uint32_t v) {
  Put8(s, v >> 16);
  Put16(s, v);
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, v >> 16);
  Put16(s, v);
}

std::string Atom(const char type[5], const std::string& body) {
  std::string s;
  Put32(s, uint32_t(8 + body.size()));
  s.append(type, 4);
  return s + body;
}

uint32_t MovieDurationOf(double seconds) {
  if (!(seconds > 0)) return 0;
  const double d = std::floor(600.0 * seconds);
  return d >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(d);
}

namespace {

void Matrix(std::string& s) {
  for (uint32_t v : {0x00010000u, 0u, 0u, 0u, 0x00010000u, 0u, 0u, 0u, 0x40000000u}) Put32(s, v);
}

std::string Handler(const char* type, const char* subtype) {
  std::string b;
  Put32(b, 0);
  b.append(type, 4);
  b.append(subtype, 4);
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, 0);
  Put8(b, 15);
  b += "Pradlo-Quenist";
  Put8(b, 0);
  return Atom("hdlr", b);
}

// Atoms are written in place into one buffer, each size field filled when the atom is closed:
// the sample tables, a few bytes per sample, are serialised once and never copied again.
size_t Open(std::string& s, const char type[5]) {
  const size_t at = s.size();
  Put32(s, 0);
  s.append(type, 4);
  return at;
}

void Close(std::string& s, size_t at) {
  const uint32_t n = uint32_t(s.size() - at);
  s[at] = char(n >> 24), s[at + 1] = char(n >> 16), s[at + 2] = char(n >> 8), s[at + 3] = char(n);
}

void Table(std::string& s, const std::vector<uint32_t>& values) {
  for (uint32_t v : values) Put32(s, v);
}

void Stbl(std::string& s, const TTrackAtoms& t) {
  const size_t stbl = Open(s, "stbl");
  const size_t stsd = Open(s, "stsd");
  Put32(s, 0);
  Put32(s, 1);
  s += t.SampleEntry;
  Close(s, stsd);
  const size_t stts = Open(s, "stts");
  Put32(s, 0);
  Put32(s, uint32_t(t.Stts.size()));
  for (const auto& e : t.Stts) {
    Put32(s, e.first);
    Put32(s, e.second);
  }
  Close(s, stts);
  if (!t.Stss.empty()) {
    const size_t stss = Open(s, "stss");
    Put32(s, 0);
    Put32(s, uint32_t(t.Stss.size()));
    Table(s, t.Stss);
    Close(s, stss);
  }
  const size_t stsc = Open(s, "stsc");
  Put32(s, 0);
  Put32(s, uint32_t(t.Stsc.size() / 3));
  Table(s, t.Stsc);
  Close(s, stsc);
  const size_t stsz = Open(s, "stsz");
  Put32(s, 0);
  Put32(s, t.StszSampleSize);
  Put32(s, t.StszSampleSize == 0 ? uint32_t(t.StszSizes.size()) : t.StszCount);
  if (t.StszSampleSize == 0) Table(s, t.StszSizes);
  Close(s, stsz);
  const size_t stco = Open(s, "stco");
  Put32(s, 0);
  Put32(s, uint32_t(t.Stco.size()));
  Table(s, t.Stco);
  Close(s, stco);
  Close(s, stbl);
}

void Trak(std::string& s, const TTrackAtoms& t) {
  const size_t trak = Open(s, "trak");
  const size_t tkhd = Open(s, "tkhd");
  Put32(s, 0x0000000F);
  Put32(s, 0);
  Put32(s, 0);
  Put32(s, t.TrackId);
  Put32(s, 0);
  Put32(s, t.Duration);
  Put32(s, 0);
  Put32(s, 0);
  Put16(s, 0);  // layer
  Put16(s, 0);  // alternate group
  Put16(s, t.Sound ? 0x0100 : 0);
  Put16(s, 0);
  Matrix(s);
  Put32(s, t.Sound ? 0 : t.Width << 16);
  Put32(s, t.Sound ? 0 : t.Height << 16);
  Close(s, tkhd);
  const size_t edts = Open(s, "edts");
  const size_t elst = Open(s, "elst");
  Put32(s, 0);
  Put32(s, 1);
  Put32(s, t.Duration);
  Put32(s, 0);
  Put32(s, 0x00010000);
  Close(s, elst);
  Close(s, edts);
  const size_t mdia = Open(s, "mdia");
  const size_t mdhd = Open(s, "mdhd");
  Put32(s, 0);
  Put32(s, 0);
  Put32(s, 0);
  Put32(s, t.MediaTimeScale);
  Put32(s, t.MediaDuration);
  Put16(s, 0);
  Put16(s, 0);
  Close(s, mdhd);
  s += Handler("mhlr", t.Sound ? "soun" : "vide");
  const size_t minf = Open(s, "minf");
  if (t.Sound) {
    const size_t smhd = Open(s, "smhd");
    Put32(s, 0);
    Put16(s, 0);
    Put16(s, 0);
    Close(s, smhd);
  } else {
    const size_t vmhd = Open(s, "vmhd");
    Put32(s, 0x000001);
    Put16(s, 0x0040);
    for (int k = 0; k < 3; ++k) Put16(s, 0x8000);
    Close(s, vmhd);
  }
  s += Handler("dhlr", "alis");
  const size_t dinf = Open(s, "dinf");
  const size_t dref = Open(s, "dref");
  Put32(s, 0);
  Put32(s, 1);
  const size_t alis = Open(s, "alis");
  Put32(s, 0x000001);
  Close(s, alis);
  Close(s, dref);
  Close(s, dinf);
  Stbl(s, t);
  Close(s, minf);
  Close(s, mdia);
  Close(s, trak);
}

// The table bytes of a track, for reserving the buffer once.
size_t TableBytes(const TTrackAtoms& t) {
  return t.SampleEntry.size() + 4 * (2 * t.Stts.size() + t.Stss.size() + t.Stsc.size() + t.StszSizes.size() + t.Stco.size());
}

}  // namespace

std::string MoovAtom(const TMovieAtoms& m) {
  if (!m.Sound && !m.Video) return {};
  std::string s;
  s.reserve(4096 + (m.Sound ? TableBytes(*m.Sound) : 0) + (m.Video ? TableBytes(*m.Video) : 0));
  const size_t moov = Open(s, "moov");
  const size_t mvhd = Open(s, "mvhd");
  Put32(s, 0);
  Put32(s, 0);
  Put32(s, 0);
  Put32(s, 600);
  Put32(s, m.Duration);
  Put32(s, 0x00010000);
  Put16(s, 0x0100);
  s.append(10, '\0');
  Matrix(s);
  for (int k = 0; k < 6; ++k) Put32(s, 0);
  Put32(s, m.Sound && m.Video ? 3 : 2);
  Close(s, mvhd);
  if (m.Sound) Trak(s, *m.Sound);
  if (m.Video) Trak(s, *m.Video);
  Close(s, moov);
  return s;
}
