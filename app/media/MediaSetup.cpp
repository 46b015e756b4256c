#include "app/media/MediaSetup.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "app/core/Settings.h"
#include "app/engine/TaskDriver.h"
#include "app/media/ConvertThread.h"
#include "app/media/MediaSource.h"

void InstallMediaTools() {
  TDriverHooks h = DriverHooks();
  // A finished download or recording converts when the converter is set to.
  h.AutoConvertFinishedTask = AutoConvertFinishedTask;
  // The streaming checker's probe of an HTTP stream reads its facts through the media libraries.
  h.ReadStreamFacts = [](const std::string& source, int64_t& ms, int64_t& size) {
    return ReadMediaFacts(source, ms, size, static_cast<int>(std::max<int32_t>(GetDataTimeOut, 1)) * 1000);
  };
  InstallDriverHooks(h);
}
