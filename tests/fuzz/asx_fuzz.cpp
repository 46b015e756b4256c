// Playlists and pages are downloaded from anywhere. The ASX reader takes at most its limit of
// references, each once and each absolute; the other metafile readers read any bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/engine/MetaFiles.h"
#include "app/engine/TextLines.h"
#include "app/engine/UrlSplit.h"
#include "platform/Strings.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string base = "http://h.example:8080/dir/list.asx";
  TStringList meta;
  TTextLines asx(text);
  bool isAsx = ReadAsxReferences(asx, base, meta);
  Check(isAsx || meta.Count() == 0);
  Check(meta.Count() <= kMaxAsxReferences);
  for (int i = 0; i < meta.Count(); ++i) {
    Check(meta.IndexOf(meta[i]) == i);
    const std::string upper = UpperCase(meta[i]);
    bool absolute = false;
    for (const char* scheme : {"MMS://", "MMST://", "MMSU://", "HTTP://", "FTP://", "RTSP://", "PNM://"})
      if (upper.rfind(scheme, 0) == 0) absolute = true;
    // Absolute, or an address of another scheme, kept as written.
    Check(absolute || !UrlSchemeName(meta[i]).empty());
  }

  TStringList list;
  TTextLines streams(text);
  ReadStreamUrlList(streams, list);
  for (int i = 0; i < list.Count(); ++i) Check(Pos("<NAME>", list[i]) > 0);

  TTextLines playlist(text);
  const bool isPlaylist = ReadIsPlaylist(playlist);
  TStringList listed;
  TTextLines addresses(text);
  Check(ReadPlaylistAddresses(addresses, listed) == isPlaylist);
  Check(listed.Count() <= kMaxAsxReferences);
  for (int i = 0; i < listed.Count(); ++i) Check(!listed[i].empty() && listed.IndexOf(listed[i]) == i);
  TTextLines admin(text);
  (void)ReadIsShoutcastAdminPage(admin);
  return 0;
}
