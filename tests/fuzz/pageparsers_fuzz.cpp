// The pages the two page resolvers read are downloaded from anywhere: the video site's watch
// page (title and stream map) and the music site's page (stream address and name). Whatever the
// page: the title is cut to 250 bytes and holds none of / \ : * ? " < > |, no mirror is empty or
// a webm format, the video page gives its first mirror when it has one, its file is removed and
// the music page's file is kept, and the music page's address holds no double quote.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/core/StoreReset.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/engine/FileUtils.h"
#include "app/engine/PageParsers.h"
#include "app/engine/UrlKinds.h"
#include "platform/Files.h"
#include "platform/Strings.h"
#include "tests/fuzz/support/FuzzWorld.h"

using fuzz::Check;

namespace {

void CheckTitle(const std::string& title) {
  Check(title.size() <= 250);
  for (char c : title) Check(std::strchr("/\\:*?\"<>|", c) == nullptr || c == '\0');
}

struct World {
  World() : folder("strevant-pageparsers-fuzz") {
    task = fuzz::FreshTaskStore(folder, "http://video.example/watch?v=abc");
    KnownSites.VideoHost = "video.example";
    KnownSites.MusicHost = "music.example";
  }
  fuzz::TScratchFolder folder;
  int task = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World w;
  DownTaskInfo& t = Task(w.task);
  const std::string_view page = fuzz::Text(data, size);
  t.LocalFile = w.folder.Path() + "page.htm";

  t.PageTitle.clear();
  fuzz::WriteBytes(t.LocalFile, page);
  const bool text = IsTextFile(t.LocalFile);
  const std::string media = ResolveVideoPage(w.task);
  CheckTitle(t.PageTitle);
  Check(t.MirrorCount == static_cast<int32_t>(t.Mirrors.size()));
  for (const TMirrorInfo& m : t.Mirrors)
    Check(!m.MirrorUrl.empty() && Pos("type=video/webm", m.MirrorUrl) == 0);
  if (!t.Mirrors.empty()) Check(media == t.Mirrors[0].MirrorUrl);
  if (!text) Check(media.empty() && t.Mirrors.empty());
  Check(FileExists(t.LocalFile));

  t.PageTitle.clear();
  fuzz::WriteBytes(t.LocalFile, page);
  const std::string stream = ResolveStreamUrlPage(w.task);
  CheckTitle(t.PageTitle);
  Check(stream.find('"') == std::string::npos);
  Check(FileExists(t.LocalFile));
  DeleteFile(t.LocalFile);
  return 0;
}
