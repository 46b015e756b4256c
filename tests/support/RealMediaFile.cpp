/*
 * Reads RealMedia files into plain structures, and has ffmpeg and ffprobe make or check such
 * files. The reader walks the chunks in file order, filling in properties, texts and streams,
 * until the DATA chunk, whose packets and following indexes end the walk. The generator keeps its
 * results for the whole process, so tests that ask for the same clip share one ffmpeg run. The
 * external programs all go through one helper, which captures their output and limits the wait to
 * 30 s.
 */
#include "tests/support/RealMediaFile.h"

#include <map>
#include <mutex>

#include "platform/Process.h"
#include "platform/Strings.h"
#include "tests/support/TestSupport.h"

namespace testsupport {

namespace {

// Reads n bytes, at most 4, as a big-endian number; the caller makes sure that they lie inside s.
uint32_t Be(const std::string& s, size_t at, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | uint8_t(s[at + i]);
  return v;
}

TProcessResult Run(const std::string& program, const std::vector<std::string>& args) {
  TProcessOptions o;
  o.Output = TProcessOutput::Capture;
  o.Wait = true;
  o.WaitTimeoutMs = 30000;
  return StartProcess(program, args, o);
}

}  // namespace

RmFile ReadRealMedia(const std::string& b) {
  RmFile f;
  size_t pos = 0;
  // Returns a copy of what was read so far, with ok still false and the chunk's offset in the
  // message.
  auto fail = [&](const std::string& e) {
    f.error = e + " at " + std::to_string(pos);
    return f;
  };
  if (b.size() < 18 || b.compare(0, 4, ".RMF") != 0) return fail("no .RMF");
  // Starts at 0, so the .RMF header is itself passed over as a chunk of no interest, by its own
  // size field.
  while (pos + 8 <= b.size()) {
    const std::string id = b.substr(pos, 4);
    const uint32_t size = Be(b, pos + 4, 4);
    // Handled before the size check below because the chunk's size is not used: packets are read
    // until an INDX chunk or the end of the file.
    if (id == "DATA") {
      if (pos + 18 > b.size()) return fail("short DATA");
      f.dataPacketCount = Be(b, pos + 10, 4);
      size_t p = pos + 18;
      while (p + 12 <= b.size() && b.compare(p, 4, "INDX") != 0) {
        const uint32_t len = Be(b, p + 2, 2);
        // The length includes the 12-byte packet header, so 512 means 500 bytes of payload. A
        // length below 12 would make the subtraction wrap, and 0 would keep p in place for ever.
        if (len < 12 || p + len > b.size()) return fail("bad packet");
        RmPacket k;
        k.stream = int(Be(b, p + 4, 2));
        k.timestamp = Be(b, p + 6, 4);
        k.flags = uint8_t(b[p + 11]);
        k.payload = b.substr(p + 12, len - 12);
        f.packets.push_back(std::move(k));
        p += len;
      }
      while (p + 20 <= b.size() && b.compare(p, 4, "INDX") == 0) {
        ++f.indexChunks;
        // An index chunk is a 20-byte header and 14 bytes for each record: 10 records take 160
        // bytes.
        p += 20 + 14 * size_t(Be(b, p + 10, 4));
      }
      f.ok = true;
      return f;
    }
    // A size below the 8 bytes of id and size cannot be right, and 0 would stop the walk from
    // advancing.
    if (size < 8 || pos + size > b.size()) return fail("bad chunk " + id);
    // Field offsets count from the chunk's start: 4 bytes of id, 4 of size and 2 of version put
    // the first field at 10.
    if (id == "PROP") {
      f.duration = Be(b, pos + 30, 4);
      f.indexOffset = Be(b, pos + 38, 4);
    } else if (id == "CONT") {
      size_t p = pos + 10;
      // The texts stand in this order, each behind a 2-byte length, so "Test Clip" takes 11 bytes.
      for (std::string* t : {&f.title, &f.author, &f.copyright}) {
        const uint32_t n = Be(b, p, 2);
        *t = b.substr(p + 2, n);
        p += 2 + n;
      }
    } else if (id == "MDPR") {
      RmStream s;
      s.number = int(Be(b, pos + 10, 2));
      s.maxBitRate = Be(b, pos + 12, 4);
      s.avgBitRate = Be(b, pos + 16, 4);
      s.maxPacketSize = Be(b, pos + 20, 4);
      s.avgPacketSize = Be(b, pos + 24, 4);
      s.preroll = Be(b, pos + 32, 4);
      s.duration = Be(b, pos + 36, 4);
      // From here the offsets vary: the name and the MIME type have a 1-byte length in front, the
      // type-specific data a 4-byte one.
      size_t p = pos + 40;
      const uint8_t nl = uint8_t(b[p]);
      s.name = b.substr(p + 1, nl);
      p += 1 + nl;
      const uint8_t ml = uint8_t(b[p]);
      s.mime = b.substr(p + 1, ml);
      p += 1 + ml;
      const uint32_t tl = Be(b, p, 4);
      s.typeSpecific = b.substr(p + 4, tl);
      f.streams.push_back(s);
    }
    pos += size;
  }
  return fail("no DATA");
}

// The lock is held while ffmpeg runs, so a second caller waits for the result instead of writing
// the same file. The returned reference stays good for later calls because a std::map does not
// move its elements. A failure is stored like a success and is not tried again.
const std::string& FfmpegRealMedia(int seconds, bool real144, std::string* error) {
  static std::mutex mu;
  static TempDir dir;
  static std::map<std::pair<int, bool>, std::pair<std::string, std::string>> made;
  std::lock_guard<std::mutex> lock(mu);
  const auto key = std::make_pair(seconds, real144);
  auto it = made.find(key);
  if (it == made.end()) {
    const std::string out = dir / ("media_" + std::to_string(seconds) + (real144 ? "_144" : "_ac3") + ".rm");
    std::vector<std::string> a = {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=176x144:rate=10",
                                  "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=" + std::string(real144 ? "8000" : "44100"),
                                  "-t", std::to_string(seconds), "-map", "1:a", "-map", "0:v"};
    if (real144) {
      for (const char* x : {"-c:v", "rv20", "-b:v", "100k", "-c:a", "real_144", "-ac", "1"}) a.push_back(x);
    } else {
      for (const char* x : {"-c:v", "rv10", "-b:v", "150k", "-c:a", "ac3", "-b:a", "64k"}) a.push_back(x);
    }
    for (const char* x : {"-metadata", "title=Test Clip", "-metadata", "author=Strevant", "-f", "rm"}) a.push_back(x);
    a.push_back(out);
    const TProcessResult r = Run("ffmpeg", a);
    std::string bytes;
    if (r.Finished && r.ExitCode == 0) bytes = ReadWholeFile(out);
    // Empty bytes stand for failure, so an error text is stored exactly when there is no file
    // content.
    it = made.emplace(key, std::make_pair(bytes, bytes.empty() ? "ffmpeg failed: " + r.Error + r.Output : "")).first;
  }
  if (error) *error = it->second.second;
  return it->second.first;
}

std::vector<int> FfprobeStreamPackets(const std::string& path) {
  const TProcessResult r = Run("ffprobe", {"-v", "error", "-count_packets", "-show_entries", "stream=nb_read_packets",
                                           "-of", "csv=p=0", path});
  std::vector<int> counts;
  if (!r.Finished || r.ExitCode != 0) return counts;
  size_t p = 0;
  while (p < r.Output.size()) {
    size_t e = r.Output.find('\n', p);
    if (e == std::string::npos) e = r.Output.size();
    const std::string line = Trim(r.Output.substr(p, e - p));
    // A line that is no number is kept as -1, so that the counts after it still stand at their
    // streams' positions.
    if (!line.empty()) counts.push_back(StrToIntDef(line, -1));
    p = e + 1;
  }
  return counts;
}

std::string FfmpegDecodeErrors(const std::string& path, bool& ok) {
  // The null output makes ffmpeg decode everything and write no file. It can report damaged data
  // and still exit with 0, so the text has to be checked as well as ok.
  const TProcessResult r = Run("ffmpeg", {"-nostdin", "-v", "error", "-i", path, "-f", "null", "-"});
  ok = r.Finished && r.ExitCode == 0;
  return r.Output + r.Error;
}

}  // namespace testsupport
