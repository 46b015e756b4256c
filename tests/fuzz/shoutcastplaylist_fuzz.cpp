// A SHOUTcast server that answers a stream request with a playlist: the text of the reply body
// gives the task's mirror addresses. Whatever the text: each address is one lower-case "http://"
// address without blanks at its ends, none twice, at most one per line, and the body read from
// its partial file gives the same addresses as the same bytes read in memory.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/engine/TextLines.h"
#include "app/protocols/http/HttpDownload.h"
#include "platform/Strings.h"
#include "tests/fuzz/support/FuzzWorld.h"

using fuzz::Check;

namespace {

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::TScratchFolder folder("strevant-shoutcast-fuzz");
  const std::string_view body = fuzz::Text(data, size);
  TTextLines inMemory(body);
  const std::vector<std::string> urls = ShoutcastPlaylistUrls(inMemory);

  size_t lines = 0;
  TTextLines counter(body);
  std::string line;
  while (counter.Next(line)) ++lines;
  Check(urls.size() <= lines);
  for (size_t i = 0; i < urls.size(); ++i) {
    Check(urls[i].compare(0, 7, "http://") == 0);
    Check(urls[i] == LowerCase(urls[i]) && urls[i] == Trim(urls[i]));
    for (size_t k = 0; k < i; ++k) Check(urls[k] != urls[i]);
  }

  const std::string part = folder.Path() + "reply.sv@";
  fuzz::WriteBytes(part, body);
  TTextLines fromFile = TTextLines::FromFile(part);
  Check(fromFile.Ok());
  Check(ShoutcastPlaylistUrls(fromFile) == urls);
  return 0;
}
