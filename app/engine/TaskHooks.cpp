#include "app/engine/TaskHooks.h"

#include "app/core/TaskOps.h"
#include "app/engine/PageParsers.h"
#include "app/engine/UrlKinds.h"

void InstallUrlTaskHooks() {
  TaskModelHooks.MakeFileNameFromUrl = [](const std::string& url) { return MakeFileNameFromUrl(url); };
  TaskModelHooks.MakeStreamFileName = [](const std::string& url) { return MakeStreamFileName(url); };
  TaskModelHooks.UrlDirToLocalPath = [](const std::string& url) { return UrlDirToLocalPath(url); };
}
