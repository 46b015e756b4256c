// Stream titles come from the ICY metadata a SHOUTcast server sends, and each one names the file
// of a split track. Byte 0 picks the reply's content type, the rest is one metadata block.
// Whatever the block: the title holds no carriage return, the track's file name is one plain
// name of at most 255 bytes without the characters file names may not hold, it stays inside the
// save folder, and the ID3 texts made from the title have no blanks at their ends.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/protocols/http/IcyStream.h"
#include "platform/Files.h"
#include "platform/Strings.h"
#include "tests/fuzz/support/FuzzWorld.h"

using fuzz::Check;

namespace {

const char* const kContentTypes[] = {"audio/mpeg", "audio/aacp", "application/ogg", ""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string ext = IcyTrackExtension(kContentTypes[data[0] % 4]);
  Check(ext == ".mp3" || ext == ".aac" || ext == ".ogg");
  const std::string title = IcyTitleFromMeta(data + 1, size - 1);
  Check(title.size() < size && title.find('\r') == std::string::npos);

  for (const std::string& from : {title, std::string(reinterpret_cast<const char*>(data + 1), size - 1)}) {
    const std::string name = IcyTrackFileName(from, ext);
    Check(!name.empty() && name != "." && name != ".." && name.size() <= 255);
    for (char c : name) {
      Check(std::strchr("/\\:*?\"<>|", c) == nullptr || c == '\0');
      Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    }
    Check(IsPathInside("/save/", "/save/" + name));
  }

  std::string artist, song;
  SplitIcyTitle(title, artist, song);
  Check(artist == Trim(artist) && song == Trim(song));
  Check(artist.size() + song.size() <= title.size());
  return 0;
}
