#include "app/engine/EngineSetup.h"

#include "app/core/LiveBroadcastRecords.h"

#include "app/engine/ConnectionThread.h"
#include "app/engine/FeedReaders.h"
#include "app/engine/FinishDownload.h"
#include "app/engine/TaskHooks.h"
#include "app/engine/TaskDriver.h"

void InstallDownloadEngine() {
  InstallUrlTaskHooks();
  InstallConnectionThread();
  // The stream joins at the end of a download and on the merge thread, and the deletion of a
  // task's files.
  InstallFinishing();
  // A finished podcast or RSS feed download is read into its episodes or feed items.
  InstallFeedReaders();
  // A recording of a broadcast with a URL rule records the address of the day; the schedule texts
  // and today's broadcasts are rebuilt whenever the task list file was loaded.
  {
    TDriverHooks h = DriverHooks();
    h.MakeLiveBroadcastUrl = [](int b) { return MakeLiveBroadcastUrl(b); };
    InstallDriverHooks(h);
  }
  InstallLiveBroadcastRecords();
  // The zip preview body
  // (SetZipPreviewBody) and the update check (SetUpdateCheckBody) are installed here by the code
  // that builds them; until then each thread class reports that its work is not available.
}
