/*
 * Opens the FFmpeg shared libraries with dlopen and finds their functions by name. The first call
 * to FfmpegFunction builds one static object holding the handles, and each call searches them in
 * order. A library or function that is not found ends the program, so a caller never gets null.
 */
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

extern "C" {
#include <libavcodec/version_major.h>
#include <libavfilter/version_major.h>
#include <libavformat/version_major.h>
#include <libswresample/version_major.h>
#include <libswscale/version_major.h>
#include <libavutil/version.h>
}

#include "app/media/FfmpegLibraries.h"

namespace {

#define STREVANT_SONAME(lib, major) ("lib" lib ".so." + std::to_string(major))

struct TFfmpegLibraries {
  // The order follows the names array: index 5 must stay avutil, where the log function is looked
  // up.
  void* Handles[6] = {};
  TFfmpegLibraries() {
    // The sonames of the FFmpeg the program was built against.
    const std::string names[] = {
        STREVANT_SONAME("avfilter", LIBAVFILTER_VERSION_MAJOR), STREVANT_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR),
        STREVANT_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),   STREVANT_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR),
        STREVANT_SONAME("swresample", LIBSWRESAMPLE_VERSION_MAJOR), STREVANT_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR)};
    for (int i = 0; i < 6; ++i) {
      // RTLD_LOCAL keeps the symbols out of the global scope, so they are reached through these
      // handles.
      Handles[i] = dlopen(names[i].c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!Handles[i]) {
        std::fprintf(stderr, "Strevant: the FFmpeg library %s could not be loaded: %s\n", names[i].c_str(), dlerror());
        std::abort();
      }
    }
    // The libraries' own remarks stay off the program's standard error; what fails reaches the
    // task as the job's reason.
    if (auto setLevel = reinterpret_cast<void (*)(int)>(dlsym(Handles[5], "av_log_set_level"))) setLevel(AV_LOG_FATAL);
  }
};

}  // namespace

#undef STREVANT_SONAME

void* FfmpegFunction(const char* name) {
  // C++ initialises a local static once, even when several threads arrive together.
  static const TFfmpegLibraries libraries;
  for (void* h : libraries.Handles)
    if (void* f = dlsym(h, name)) return f;
  std::fprintf(stderr, "Strevant: the FFmpeg function %s is missing from the FFmpeg libraries\n", name);
  std::abort();
}
