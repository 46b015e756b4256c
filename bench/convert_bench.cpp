// The converter against the ffmpeg program: makes a 60 s 1280x720 clip (H.264 and AAC, made by
// the ffmpeg program), converts it with the "iPhone Video(MPEG-4 MP4)" profile in process
// ("convert_s"), then runs the ffmpeg program with the same options on the same clip
// ("ffmpeg_s"), RUNS times (default 3) one after the other, and prints the medians. Both write
// into a temporary folder that is removed at the end, and each starts after a sync, so that
// neither pays for writing back the files made before it.
// Usage: bench_convert [seconds] [runs]
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/media/ConvertEncoder.h"
#include "app/media/ConvertOptions.h"
#include "app/media/ConvertProfiles.h"
#include "app/media/EncoderOptions.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/Strings.h"
#include "bench/BestOfRuns.h"

namespace {

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

bool Run(const std::string& program, const std::vector<std::string>& args) {
  TProcessOptions o;
  o.Output = TProcessOutput::Capture;
  o.Wait = true;
  const TProcessResult r = StartProcess(program, args, o);
  if (!(r.Started && r.Finished && r.ExitCode == 0)) {
    fprintf(stderr, "%s failed: %s%s\n", program.c_str(), r.Error.c_str(), r.Output.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? atoi(argv[1]) : 60;
  const int runs = argc > 2 ? atoi(argv[2]) : 3;
  if (seconds <= 0 || runs <= 0) {
    fprintf(stderr, "usage: bench_convert [seconds] [runs]\n");
    return 2;
  }
  char tmpl[] = "/tmp/bench_convert_XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string dir = std::string(tmpl) + "/";
  const std::string clip = dir + "clip.mp4";
  const std::string d = std::to_string(seconds);
  int rc = 1;
  do {
    if (!Run("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30:duration=" + d, "-f",
                        "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=" + d, "-ac", "2", "-c:v",
                        "libx264", "-preset", "veryfast", "-c:a", "aac", "-shortest", clip}))
      break;

    // The profile's options, as the conversion thread builds them.
    InitConvertFmtGroups();
    InitConvertFmtInfos();
    TConvertOptions o;
    o.LoadProfile(*ConvertProfile(5));
    o.OutPath = dir + "ours/";
    ForceDirectories(o.OutPath);
    std::string out, options, in, inOptions;
    o.BuildOutputOptions(clip, out, options);
    o.BuildInputOptions(clip, in, inOptions);
    printf("options: %s\n", options.c_str());

    // The ffmpeg program spells the two strictness options "-strict:a" and "-strict:v".
    std::vector<std::string> args = {"-v", "error", "-y", "-i", clip};
    for (std::string w : SplitOptionWords(options)) {
      if (w == "-astrict") w = "-strict:a";
      if (w == "-vstrict") w = "-strict:v";
      args.push_back(w);
    }
    args.push_back(dir + "theirs.mp4");

    std::vector<double> ours, theirs;
    bool failed = false;
    for (int run = 0; run < runs && !failed; ++run) {
      DeleteFile(out);
      TConvertEncoder enc;
      TConvertTerminateInfo end;
      enc.OnTerminate = [&](TConvertEncoder&, const TConvertTerminateInfo& r) { end = r; };
      std::string error;
      const int input = enc.AddInput(in, inOptions, error);
      if (input < 0 || !enc.AddOutput(input, out, options, error)) {
        fprintf(stderr, "the job was refused: %s\n", error.c_str());
        failed = true;
        break;
      }
      sync();
      const auto t0 = std::chrono::steady_clock::now();
      enc.Start(1);
      enc.Wait();
      ours.push_back(Seconds(std::chrono::steady_clock::now() - t0));
      if (!end.Completed) {
        fprintf(stderr, "the conversion failed: %s\n", end.Error.c_str());
        failed = true;
        break;
      }
      sync();
      const auto t1 = std::chrono::steady_clock::now();
      if (!Run("ffmpeg", args)) {
        failed = true;
        break;
      }
      theirs.push_back(Seconds(std::chrono::steady_clock::now() - t1));
    }
    if (failed) break;

    printf("clip_s: %d s\n", seconds);
    printf("runs: %zu\n", ours.size());
    printf("convert_s: %.2f s\n", MedianOf(ours));
    printf("ffmpeg_s: %.2f s\n", MedianOf(theirs));
    printf("output_bytes: %lld\n", static_cast<long long>(GetFileSize(out)));
    printf("ffmpeg_output_bytes: %lld\n", static_cast<long long>(GetFileSize(dir + "theirs.mp4")));
    rc = 0;
  } while (false);
  Run("rm", {"-rf", dir});
  return rc;
}
