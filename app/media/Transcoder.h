// One conversion job run in process on the FFmpeg libraries: demux, decode, filter, encode and
// mux, the way the ffmpeg program runs "ffmpeg INPUT-OPTIONS -i IN OUTPUT-OPTIONS OUT" for one
// video and one audio stream. Each encoder runs on a thread of its own, fed through a short queue
// of filtered frames, while the calling thread reads, decodes and filters. The result is written under a temporary name next to the output and
// renamed into place only when the whole file is written; a stopped or failed job leaves nothing
// under the output's name.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "app/media/EncoderOptions.h"

// Processed output time and the total it runs to (microseconds; total 0 when unknown).
using TTranscodeProgressFn = std::function<void(int64_t processedUs, int64_t totalUs)>;

// Runs the job on the calling thread. True when the output file is complete; false with a reason
// otherwise ("Stopped" after a stop request). progress is called as the output grows.
bool RunTranscode(const std::string& inFile, const TEncoderInputSpec& in, const std::string& outFile,
                  const TEncoderOutputSpec& out, const std::atomic<bool>& stop, const TTranscodeProgressFn& progress,
                  std::string& error);

// The temporary name a job writes before its rename: "<output>.part", or "<output>.<n>.part" when
// that is taken (the file is created, empty, so that no two jobs share it).
std::string ClaimTemporaryName(const std::string& outFile);
