// The listing an FTP server sends for a task's URL decides whether the URL names a file or a
// folder; a folder's entries become child tasks. Byte 0 picks the URL (a file, a folder with and
// without its "/"), the rest is the listing as the LIST request left it in the listing file.
// Whatever the listing: the file is removed, a folder gets one child per entry the listing
// reader finds, each with a path inside the save folder, and a file gets a size that is not
// negative and no children.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/core/StoreReset.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/engine/DelvorThread.h"
#include "app/engine/TaskDriver.h"
#include "app/engine/TextLines.h"
#include "app/protocols/http/FtpReplies.h"
#include "app/protocols/http/FtpSession.h"
#include "platform/Files.h"
#include "platform/FtpCli.h"
#include "tests/fuzz/support/FuzzWorld.h"

using fuzz::Check;

namespace {

const char* const kUrls[] = {"ftp://h.example/pub/file.bin", "ftp://h.example/pub/", "ftp://h.example/pub"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::TScratchFolder folder("strevant-ftplisting-fuzz");
  if (size < 1) return 0;
  const int task = fuzz::FreshTaskStore(folder, kUrls[data[0] % 3]);
  const std::string saveDir = folder.Path() + "save/";

  TDelvorThread th;
  th.TaskIndex = task;
  th.ConnectionNo = 1;
  TFtpSession s(th);
  s.FtpPhase = fpList;
  s.DisplayEnabled = 1;
  s.ListFileName = FtpListFileName(task, 1);
  const std::string listing(fuzz::Text(data + 1, size - 1));
  fuzz::WriteBytes(s.ListFileName, listing);
  OnFtpRequestDone(s, ftpDirAsync, 0);
  Check(!FileExists(s.ListFileName));

  const DownTaskInfo& t = Task(task);
  Check(t.LengthMode == 0 || t.LengthMode == 1);
  Check(s.RemoteSize >= 0);
  const int children = TaskCount - 1;
  if (t.LengthMode == 1) {
    Check(s.FolderListed == 1);
    const std::string& url = t.CurrentURL.empty() ? t.URL : t.CurrentURL;
    Check(!url.empty() && url.back() == '/');
    Check(t.FileSize == children);
    // One child per entry, unless the one line itself named a folder.
    std::vector<std::string> lines;
    TTextLines in(listing);
    std::string line;
    while (in.Next(line)) lines.push_back(line);
    const size_t entries = FtpFolderEntries(lines).size();
    Check(static_cast<size_t>(children) == entries || (lines.size() == 1 && children <= 1));
    for (int k = 2; k <= TaskCount; ++k) {
      const DownTaskInfo& c = Task(k);
      Check(c.ParentId == t.TaskId);
      Check(c.URL.compare(0, url.size(), url) == 0);
      Check(IsPathInside(saveDir, c.LocalFile));
      Check(c.FileSize >= 0);
    }
  } else {
    Check(s.FolderListed == 0 && children == 0);
  }
  folder.Empty();
  return 0;
}
