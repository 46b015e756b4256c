// URLs come from users, pages, playlists, redirects and captured traffic. Whatever the bytes, the
// splitters keep their parts apart and every name made from a URL stays one plain name inside
// the save folder. Input: the base path, a line break, then the URL.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/engine/PageParsers.h"
#include "app/engine/UrlKinds.h"
#include "app/engine/UrlSplit.h"
#include "platform/Files.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

bool Holds(const std::string& s, std::string_view chars) { return s.find_first_of(chars) != std::string::npos; }

void CheckName(const std::string& name) {
  Check(!name.empty() && name != "." && name != ".." && !Holds(name, std::string_view("/\0", 2)));
  Check(name.size() <= 255);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t nl = input.find('\n');
  std::string base = nl == std::string_view::npos ? std::string() : std::string(input.substr(0, nl));
  const std::string url(nl == std::string_view::npos ? input : input.substr(nl + 1));

  std::string protocol, user, password, host, port, path = base;
  SplitUrl(url, protocol, user, password, host, port, path);
  Check(!Holds(host, "/?@") && !Holds(port, "/?@:") && !Holds(user, "/?:"));
  if (url.rfind("./", 0) == 0 || url.rfind("../", 0) == 0) {
    Check(protocol.empty() && host.empty() && port.empty() && !path.empty());
  }

  std::string scheme;
  SplitHttpUrl(url, scheme, user, password, host, port, path);
  Check(!Holds(host, "/?@") && !Holds(port, "/?@:") && !Holds(user, "/?:"));

  (void)UnescapeUrl(url);
  (void)PercentDecode(url);
  int code = UrlSchemeCode(url);
  Check(code >= 0 && code <= 7);
  int kind = ClassifyUrl(url);
  Check(kind >= 0 && kind <= 6);

  const std::string saveDir = "/save/";
  const std::string dir = UrlDirToLocalPath(url);
  Check(dir.empty() || dir.back() == '/');
  Check(dir.empty() || dir[0] != '/');
  for (const std::string& name : {MakeFileNameFromUrl(url), MakeStreamFileName(url)}) {
    CheckName(name);
    Check(IsPathInside(saveDir, saveDir + dir + name));
  }
  const std::string remote = UrlPathFileName(url);
  if (!url.empty() && !remote.empty()) {
    CheckName(remote);
    Check(IsPathInside(saveDir, saveDir + dir + remote));
  }
  return 0;
}
