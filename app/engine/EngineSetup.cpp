#include "app/engine/EngineSetup.h"

#include "app/engine/ConnectionThread.h"
#include "app/engine/TaskHooks.h"
#include "app/protocols/http/FtpDownload.h"
#include "app/protocols/http/HttpDownload.h"
#include "app/protocols/rtmp/RtmpDllDownload.h"

void InstallDownloadEngine() {
  InstallUrlTaskHooks();
  InstallConnectionThread();
  InstallHttpDownload();
  InstallFtpDownload();
  InstallRtmpDllDownload();
  // The merge body (SetMergeBody), the zip preview body
  // (SetZipPreviewBody) and the update check (SetUpdateCheckBody) are installed here by the code
  // that builds them; until then each thread class reports that its work is not available.
}
