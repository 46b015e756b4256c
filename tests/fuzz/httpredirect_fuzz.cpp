// Redirects inside a download: the server's 3xx reply reaches the HTTP client, which follows its
// Location, and the download's handler takes the new address into the task (renaming the file
// after it). Byte 0: bit 0 gives the task's URL a login of its own, bit 1 starts the connection
// as a resumed one; the rest is the Location header's value (it may carry more header lines).
// Whatever the Location: the task's current address never carries a login the user did not
// write into the task's own address, nor one for another host, and the file stays a plain name
// inside the save folder.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "app/core/StoreReset.h"
#include "app/core/TaskOps.h"
#include "app/core/TaskStore.h"
#include "app/engine/DelvorThread.h"
#include "app/engine/TaskDriver.h"
#include "app/engine/UrlSplit.h"
#include "app/protocols/http/HttpDownload.h"
#include "app/protocols/http/HttpProt.h"
#include "platform/Files.h"
#include "platform/Messages.h"
#include "platform/Strings.h"
#include "platform/WSocket.h"
#include "tests/fuzz/support/FuzzWorld.h"
#include "tests/fuzz/support/HttpCliAccess.h"

using fuzz::Check;

namespace {

constexpr const char* kUser = "zq7user";
constexpr const char* kPassword = "zq7pass";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::TScratchFolder folder("strevant-httpredirect-fuzz");
  if (size < 1) return 0;
  const bool login = data[0] & 1;
  const bool resumed = data[0] & 2;
  const std::string_view location = fuzz::Text(data + 1, size - 1);
  // A host name never reaches a resolver: the addresses are numeric.
  SetNameResolver([](const std::string&, std::vector<std::string>&) { return WSAHOST_NOT_FOUND; });
  const int task = fuzz::FreshTaskStore(
      folder, login ? std::string("http://") + kUser + ":" + kPassword + "@127.0.0.1:8080/dir/file.bin"
                    : "http://127.0.0.1:8080/dir/file.bin");
  const std::string saveDir = folder.Path() + "save/";
  {
    TDelvorThread th;
    th.TaskIndex = task;
    th.ConnectionNo = 1;
    th.StartMode = resumed ? kStartResume : kStartNew;
    if (login) {
      th.UrlUser = kUser;
      th.UrlPassword = kPassword;
    }
    THttpDownload run(th);
    run.HttpClient = std::make_unique<THttpCli>();
    THttpCli& c = *run.HttpClient;
    c.URL = Task(task).URL;
    c.Username = th.UrlUser;
    c.Password = th.UrlPassword;
    c.OnLocationChange = [&run](THttpCli*) { run.OnHttpLocationChange(); };
    THttpCliTestAccess::BeginReply(c);
    const std::string reply = "HTTP/1.1 302 Found\r\nLocation: " + std::string(location) + "\r\nContent-Length: 0\r\n\r\n";
    fuzz::FeedReply(c, reply, 0);

    const DownTaskInfo& t = Task(task);
    std::string protocol, user, password, host, port, path;
    SplitUrl(t.CurrentURL, protocol, user, password, host, port, path);
    if (!user.empty() || !password.empty()) {
      Check(login && user == kUser && password == kPassword);
      Check(SameText(host, "127.0.0.1"));
    }
    Check(t.CurrentURL.find(kPassword) == std::string::npos || login || location.find(kPassword) != std::string::npos);
    Check(!t.SaveName.empty() && t.SaveName.find('/') == std::string::npos);
    Check(t.SaveName != "." && t.SaveName != "..");
    Check(IsPathInside(saveDir, t.LocalFile));
    run.HttpClient.reset();
  }
  // The client's windows are gone: what it had posted is dropped here.
  ProcessMessages();
  SetNameResolver(nullptr);
  folder.Empty();
  return 0;
}
