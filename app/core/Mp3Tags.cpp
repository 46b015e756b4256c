#include "app/core/Mp3Tags.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/core/TaskStore.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/Streams.h"
#include "platform/Strings.h"

namespace {

// Latin-1 bytes as UTF-8, unless they already are UTF-8 (older taggers wrote the local code page).
std::string Latin1Text(const uint8_t* p, size_t n) {
  std::string raw(reinterpret_cast<const char*>(p), n);
  if (IsValidUtf8(raw)) return raw;
  std::string out;
  for (size_t i = 0; i < n; ++i) AppendUtf8(out, p[i]);
  return out;
}

std::string Utf16Text(const uint8_t* p, size_t n, bool bigEndian) {
  std::string out;
  for (size_t i = 0; i + 1 < n; i += 2) {
    uint32_t u = bigEndian ? (p[i] << 8 | p[i + 1]) : (p[i + 1] << 8 | p[i]);
    if (u == 0) break;
    if (u >= 0xD800 && u < 0xDC00 && i + 3 < n) {
      const uint32_t lo = bigEndian ? (p[i + 2] << 8 | p[i + 3]) : (p[i + 3] << 8 | p[i + 2]);
      if (lo >= 0xDC00 && lo < 0xE000) {
        u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
        i += 2;
      } else {
        u = 0xFFFD;
      }
    } else if (u >= 0xD800 && u < 0xE000) {
      u = 0xFFFD;
    }
    AppendUtf8(out, u);
  }
  return out;
}

// Text up to the first terminator of the encoding.
std::string DecodeText(uint8_t enc, const uint8_t* p, size_t n) {
  switch (enc) {
    case 1: {  // UTF-16 with a byte-order mark
      bool be = false;
      if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF) {
        be = true;
        p += 2;
        n -= 2;
      } else if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
        p += 2;
        n -= 2;
      }
      return Utf16Text(p, n, be);
    }
    case 2:
      return Utf16Text(p, n, true);
    case 3: {
      const size_t z = std::find(p, p + n, 0) - p;
      return std::string(reinterpret_cast<const char*>(p), z);
    }
    default: {
      const size_t z = std::find(p, p + n, 0) - p;
      return Latin1Text(p, z);
    }
  }
}

// Length of a terminated text of the encoding, including its terminator (n when none).
size_t TerminatedLength(uint8_t enc, const uint8_t* p, size_t n) {
  if (enc == 1 || enc == 2) {
    for (size_t i = 0; i + 1 < n; i += 2)
      if (p[i] == 0 && p[i + 1] == 0) return i + 2;
    return n;
  }
  for (size_t i = 0; i < n; ++i)
    if (p[i] == 0) return i + 1;
  return n;
}

std::string TrimTag(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  size_t b = 0;
  while (b < s.size() && s[b] == ' ') ++b;
  return s.substr(b);
}

uint32_t SyncSafe(const uint8_t* p) { return (p[0] & 0x7F) << 21 | (p[1] & 0x7F) << 14 | (p[2] & 0x7F) << 7 | (p[3] & 0x7F); }
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// "(13)" and "(13)Pop" genre references as the number.
std::string GenreText(const std::string& g) {
  if (g.size() >= 3 && g[0] == '(') {
    const size_t close = g.find(')');
    if (close != std::string::npos && close > 1) {
      const std::string num = g.substr(1, close - 1);
      if (std::all_of(num.begin(), num.end(), [](char c) { return c >= '0' && c <= '9'; })) return num;
    }
  }
  return g;
}

void PutField(uint8_t* dst, size_t width, const std::string& text) {
  // Cut at a character boundary so that no broken UTF-8 sequence ends the field.
  const size_t n = Utf8CutLength(text, width);
  std::memset(dst, 0, width);
  std::memcpy(dst, text.data(), n);
}

int ByteValue(const std::string& s, int fallback) {
  if (s.empty() || s.size() > 3 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return fallback;
  const int v = std::stoi(s);
  return v > 255 ? fallback : v;
}

std::vector<uint8_t> ReadBytes(const std::string& path, int64_t pos, int64_t count) {
  std::vector<uint8_t> buf;
  try {
    TFileStream f(path, fmOpenRead | fmShareDenyNone);
    if (f.Seek(pos, soBeginning) != pos) return buf;
    buf.resize(static_cast<size_t>(count));
    const int64_t got = f.Read(buf.data(), count);
    buf.resize(static_cast<size_t>(std::max<int64_t>(0, got)));
  } catch (const std::exception&) {
    buf.clear();
  }
  return buf;
}

}  // namespace

size_t Id3v2TagSize(const uint8_t* data, size_t size) {
  if (size < 10 || std::memcmp(data, "ID3", 3) != 0) return 0;
  if (data[3] < 2 || data[3] > 4 || data[3] == 0xFF) return 0;
  for (int k = 6; k < 10; ++k)
    if (data[k] & 0x80) return 0;
  size_t total = 10 + SyncSafe(data + 6);
  if (data[3] == 4 && (data[5] & 0x10)) total += 10;  // footer
  return total;
}

bool ParseId3v2(const uint8_t* data, size_t size, TMp3TagTexts& out) {
  const size_t tagSize = Id3v2TagSize(data, size);
  if (tagSize == 0) return false;
  const uint8_t version = data[3];
  const uint8_t flags = data[5];
  size_t bodyLen = std::min<size_t>(SyncSafe(data + 6), size - 10);
  std::vector<uint8_t> body(data + 10, data + 10 + bodyLen);
  // Unsynchronisation of the whole tag (versions 2 and 3): FF 00 stands for FF.
  if ((flags & 0x80) && version < 4) {
    std::vector<uint8_t> plain;
    plain.reserve(body.size());
    for (size_t i = 0; i < body.size(); ++i) {
      plain.push_back(body[i]);
      if (body[i] == 0xFF && i + 1 < body.size() && body[i + 1] == 0) ++i;
    }
    body.swap(plain);
  }
  size_t pos = 0;
  if ((flags & 0x40) && version >= 3) {  // extended header
    if (body.size() < 4) return false;
    const uint32_t ext = version == 4 ? SyncSafe(body.data()) : Be32(body.data()) + 4;
    if (ext > body.size()) return false;
    pos = ext;
  }
  bool found = false;
  const size_t idLen = version == 2 ? 3 : 4;
  const size_t headLen = version == 2 ? 6 : 10;
  while (pos + headLen <= body.size()) {
    const uint8_t* h = body.data() + pos;
    if (h[0] == 0) break;  // padding
    const std::string id(reinterpret_cast<const char*>(h), idLen);
    size_t len = version == 2 ? (size_t(h[3]) << 16 | h[4] << 8 | h[5]) : version == 4 ? SyncSafe(h + 4) : Be32(h + 4);
    pos += headLen;
    if (len > body.size() - pos) break;
    const uint8_t* f = body.data() + pos;
    pos += len;
    if (version >= 3) {
      const uint8_t fmt = h[9];
      // Compressed or encrypted frames are skipped; a data-length indicator is stepped over.
      if ((version == 3 && (fmt & 0xC0)) || (version == 4 && (fmt & 0x0C))) continue;
      if (version == 4 && (fmt & 0x01)) {
        if (len < 4) continue;
        f += 4;
        len -= 4;
      }
    }
    if (len < 1) continue;
    const uint8_t enc = f[0];
    std::string* target = nullptr;
    if (id == "TIT2" || id == "TT2") target = &out.Title;
    else if (id == "TPE1" || id == "TP1") target = &out.Artist;
    else if (id == "TALB" || id == "TAL") target = &out.Album;
    else if (id == "TYER" || id == "TYE" || id == "TDRC") target = &out.Year;
    else if (id == "TCON" || id == "TCO") target = &out.Genre;
    else if (id == "TRCK" || id == "TRK") target = &out.Track;
    if (target) {
      *target = TrimTag(DecodeText(enc, f + 1, len - 1));
      found = true;
    } else if ((id == "COMM" || id == "COM") && len >= 4) {
      // Encoding, language (3), a terminated description, then the text.
      const uint8_t* p = f + 4;
      const size_t n = len - 4;
      const size_t skip = TerminatedLength(enc, p, n);
      if (out.Comment.empty()) out.Comment = TrimTag(DecodeText(enc, p + skip, n - skip));
      found = true;
    }
  }
  // A recording time ("2011-03-07T10:00") gives its year.
  if (out.Year.size() > 4 && std::all_of(out.Year.begin(), out.Year.begin() + 4, [](char c) { return c >= '0' && c <= '9'; }))
    out.Year.resize(4);
  out.Genre = GenreText(out.Genre);
  return found;
}

bool ParseId3v1(const uint8_t* b, size_t size, TMp3TagTexts& out) {
  if (size < 128 || std::memcmp(b, "TAG", 3) != 0) return false;
  auto field = [&](size_t at, size_t width) {
    const size_t z = std::find(b + at, b + at + width, 0) - (b + at);
    return TrimTag(Latin1Text(b + at, z));
  };
  out.Title = field(3, 30);
  out.Artist = field(33, 30);
  out.Album = field(63, 30);
  out.Year = field(93, 4);
  // ID3v1.1: a zero at byte 125 and a track number at 126.
  if (b[125] == 0 && b[126] != 0) {
    out.Comment = field(97, 28);
    out.Track = std::to_string(b[126]);
  } else {
    out.Comment = field(97, 30);
    out.Track.clear();
  }
  out.Genre = b[127] == 255 ? std::string() : std::to_string(b[127]);
  return true;
}

std::string Mp3TrackFile(int taskIndex, int track) {
  if (!ValidTaskIndex(taskIndex)) return "";
  const DownTaskInfo& t = Task(taskIndex);
  if (track <= 0) return t.LocalFile;
  if (track > static_cast<int>(t.Mp3Tracks.size())) return "";
  const TMP3StreamingLocalInfo& m = t.Mp3Tracks[track - 1];
  if (m.TrackFileName.empty()) return "";
  return m.TrackFolder + m.TrackFileName;
}

bool ReadMp3Tag(int taskIndex, int track, TMp3TagTexts& out) {
  out = TMp3TagTexts{};
  const std::string path = Mp3TrackFile(taskIndex, track);
  if (path.empty() || !FileExists(path)) return false;
  const int64_t size = GetFileSize(path);
  std::vector<uint8_t> head = ReadBytes(path, 0, std::min<int64_t>(size, 10));
  const size_t v2 = Id3v2TagSize(head.data(), head.size());
  if (v2 > 0) {
    // Tags are small; a header that claims more than the file holds is read as far as it goes.
    std::vector<uint8_t> tag = ReadBytes(path, 0, std::min<int64_t>(size, static_cast<int64_t>(v2)));
    TMp3TagTexts t2;
    if (ParseId3v2(tag.data(), tag.size(), t2)) {
      out = t2;
      return true;
    }
  }
  if (size < 128) return false;
  std::vector<uint8_t> tail = ReadBytes(path, size - 128, 128);
  return ParseId3v1(tail.data(), tail.size(), out);
}

int WriteId3v1Tag(int taskIndex, int track, const std::string& title, const std::string& artist,
                  const std::string& album, const std::string& year, const std::string& comment,
                  const std::string& genre, const std::string& trackText) {
  const std::string path = Mp3TrackFile(taskIndex, track);
  if (path.empty() || !FileExists(path)) return kTagNoFile;
  const int64_t size = GetFileSize(path);
  if (size <= 128) return kTagNoFile;
  uint8_t block[128];
  std::memcpy(block, "TAG", 3);
  PutField(block + 3, 30, title);
  PutField(block + 33, 30, artist);
  PutField(block + 63, 30, album);
  PutField(block + 93, 4, year);
  PutField(block + 97, 28, comment);
  block[125] = 0;
  block[126] = static_cast<uint8_t>(ByteValue(trackText, 0));
  block[127] = static_cast<uint8_t>(ByteValue(genre, 255));
  try {
    TFileStream f(path, fmOpenReadWrite | fmShareDenyNone);
    uint8_t tail[3] = {0, 0, 0};
    f.Seek(size - 128, soBeginning);
    const bool tagged = f.Read(tail, 3) == 3 && std::memcmp(tail, "TAG", 3) == 0;
    // Only an existing tag is overwritten; an untagged file gets the block appended.
    const int64_t at = tagged ? size - 128 : size;
    if (f.Seek(at, soBeginning) != at) return kTagWriteFailed;
    f.WriteBuffer(block, 128);
  } catch (const std::exception&) {
    return kTagWriteFailed;
  }
  return kTagWritten;
}
