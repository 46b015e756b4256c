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

std::string Stbl(const TTrackAtoms& t) {
  std::string stsd;
  Put32(stsd, 0);
  Put32(stsd, 1);
  stsd += t.SampleEntry;
  std::string stts;
  Put32(stts, 0);
  Put32(stts, uint32_t(t.Stts.size()));
  for (const auto& e : t.Stts) {
    Put32(stts, e.first);
    Put32(stts, e.second);
  }
  std::string body = Atom("stsd", stsd) + Atom("stts", stts);
  if (!t.Stss.empty()) {
    std::string stss;
    Put32(stss, 0);
    Put32(stss, uint32_t(t.Stss.size()));
    for (uint32_t v : t.Stss) Put32(stss, v);
    body += Atom("stss", stss);
  }
  std::string stsc;
  Put32(stsc, 0);
  Put32(stsc, uint32_t(t.Stsc.size() / 3));
  for (uint32_t v : t.Stsc) Put32(stsc, v);
  std::string stsz;
  Put32(stsz, 0);
  Put32(stsz, t.StszSampleSize);
  Put32(stsz, t.StszSampleSize == 0 ? uint32_t(t.StszSizes.size()) : t.StszCount);
  if (t.StszSampleSize == 0)
    for (uint32_t v : t.StszSizes) Put32(stsz, v);
  std::string stco;
  Put32(stco, 0);
  Put32(stco, uint32_t(t.Stco.size()));
  for (uint32_t v : t.Stco) Put32(stco, v);
  return Atom("stbl", body + Atom("stsc", stsc) + Atom("stsz", stsz) + Atom("stco", stco));
}

std::string Trak(const TTrackAtoms& t) {
  std::string tkhd;
  Put32(tkhd, 0x0000000F);
  Put32(tkhd, 0);
  Put32(tkhd, 0);
  Put32(tkhd, t.TrackId);
  Put32(tkhd, 0);
  Put32(tkhd, t.Duration);
  Put32(tkhd, 0);
  Put32(tkhd, 0);
  Put16(tkhd, 0);  // layer
  Put16(tkhd, 0);  // alternate group
  Put16(tkhd, t.Sound ? 0x0100 : 0);
  Put16(tkhd, 0);
  Matrix(tkhd);
  Put32(tkhd, t.Sound ? 0 : t.Width << 16);
  Put32(tkhd, t.Sound ? 0 : t.Height << 16);
  std::string elst;
  Put32(elst, 0);
  Put32(elst, 1);
  Put32(elst, t.Duration);
  Put32(elst, 0);
  Put32(elst, 0x00010000);
  std::string mdhd;
  Put32(mdhd, 0);
  Put32(mdhd, 0);
  Put32(mdhd, 0);
  Put32(mdhd, t.MediaTimeScale);
  Put32(mdhd, t.MediaDuration);
  Put16(mdhd, 0);
  Put16(mdhd, 0);
  std::string mediaHeader;
  if (t.Sound) {
    std::string smhd;
    Put32(smhd, 0);
    Put16(smhd, 0);
    Put16(smhd, 0);
    mediaHeader = Atom("smhd", smhd);
  } else {
    std::string vmhd;
    Put32(vmhd, 0x000001);
    Put16(vmhd, 0x0040);
    for (int k = 0; k < 3; ++k) Put16(vmhd, 0x8000);
    mediaHeader = Atom("vmhd", vmhd);
  }
  std::string alis;
  Put32(alis, 0x000001);
  std::string dref;
  Put32(dref, 0);
  Put32(dref, 1);
  dref += Atom("alis", alis);
  const std::string minf = Atom("minf", mediaHeader + Handler("dhlr", "alis") + Atom("dinf", Atom("dref", dref)) + Stbl(t));
  const std::string mdia = Atom("mdia", Atom("mdhd", mdhd) + Handler("mhlr", t.Sound ? "soun" : "vide") + minf);
  return Atom("trak", Atom("tkhd", tkhd) + Atom("edts", Atom("elst", elst)) + mdia);
}

}  // namespace

std::string MoovAtom(const TMovieAtoms& m) {
  if (!m.Sound && !m.Video) return {};
  std::string mvhd;
  Put32(mvhd, 0);
  Put32(mvhd, 0);
  Put32(mvhd, 0);
  Put32(mvhd, 600);
  Put32(mvhd, m.Duration);
  Put32(mvhd, 0x00010000);
  Put16(mvhd, 0x0100);
  mvhd.append(10, '\0');
  Matrix(mvhd);
  for (int k = 0; k < 6; ++k) Put32(mvhd, 0);
  Put32(mvhd, m.Sound && m.Video ? 3 : 2);
  std::string body = Atom("mvhd", mvhd);
  if (m.Sound) body += Trak(*m.Sound);
  if (m.Video) body += Trak(*m.Video);
  return Atom("moov", body);
}
