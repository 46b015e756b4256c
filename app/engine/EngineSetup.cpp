#include "app/engine/EngineSetup.h"

#include "app/engine/ConnectionThread.h"
#include "app/engine/TaskHooks.h"

void InstallDownloadEngine() {
  InstallUrlTaskHooks();
  InstallConnectionThread();
  // The merge body (SetMergeBody), the zip preview body
  // (SetZipPreviewBody) and the update check (SetUpdateCheckBody) are installed here by the code
  // that builds them; until then each thread class reports that its work is not available.
}
