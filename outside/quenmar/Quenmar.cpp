// CreateRtmpFile(guard, window, task index, 0, 0, data file, output file, 1) -> 1 built, 0 not.
// The data file is either a recording's data file ("BRD" header; its index is the data file
// name + ".idx"), whose stream is read in TCP order from the data file itself, or a server
// stream already joined in TCP order. The FLV goes to the output
// name, or to the first free "(n)" name beside it when that file exists.
#include <cstdint>
#include <string>

#include "libs/rtmprecord/FlvRebuild.h"
#include "libs/rtmprecord/RecordGuards.h"
#include "libs/rtmprecord/RecordTexts.h"

extern "C" __attribute__((visibility("default"))) int32_t CreateRtmpFile(int32_t guard, uintptr_t /*window*/,
                                                                         int32_t /*taskIndex*/, int32_t, int32_t,
                                                                         const char* dataFile, const char* outputFile,
                                                                         int32_t /*flag*/) {
  if (guard != ravelin::kCreateRtmpFileGuard || !dataFile || !*dataFile || !outputFile || !*outputFile) return 0;
  try {
    const std::string out = ravelin::FreeFileName(outputFile);
    if (ravelin::DataFileKind(dataFile) >= 0)
      return ravelin::RebuildRtmpRecording(dataFile, std::string(dataFile) + ".idx", out,
                                           ravelin::TStreamPass::FromDataFile)
                     .Ok ? 1 : 0;
    const ravelin::TFlvResult r = ravelin::RtmpStreamToFlv(dataFile, out);
    return r.Ok && r.Tags > 0 ? 1 : 0;
  } catch (...) {
    return 0;
  }
}
