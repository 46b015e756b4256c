#include "app/engine/EngineSetup.h"

#include "app/engine/ConnectionThread.h"
#include "app/engine/FeedReaders.h"
#include "app/engine/FinishDownload.h"
#include "app/engine/TaskHooks.h"

void InstallDownloadEngine() {
  InstallUrlTaskHooks();
  InstallConnectionThread();
  // The stream joins at the end of a download and on the merge thread, and the deletion of a
  // task's files.
  InstallFinishing();
  // A finished podcast or RSS feed download is read into its episodes or feed items.
  InstallFeedReaders();
  // The zip preview body
  // (SetZipPreviewBody) and the update check (SetUpdateCheckBody) are installed here by the code
  // that builds them; until then each thread class reports that its work is not available.
}
