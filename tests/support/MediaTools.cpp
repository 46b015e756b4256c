/*
 * Runs the external media programs as child processes and turns what they print into values a test
 * can compare. The clip and frame functions go through ProgramOutput, which hands back text and
 * drops the exit code, so they judge a run by its text or by the file it left.
 */
#include "tests/support/MediaTools.h"

#include "platform/Process.h"
#include "tests/support/TestSupport.h"

namespace testsupport {

bool HaveProgram(const std::string& name) {
  TProcessOptions o;
  o.Wait = true;
  o.WaitTimeoutMs = 5000;
  // The name is passed as the argument after the script, which sh sees as $0, so it is looked up
  // as data and not parsed as shell code.
  return StartProcess("sh", {"-c", "command -v \"$0\" >/dev/null", name}, o).ExitCode == 0;
}

std::string ProgramOutput(const std::string& program, const std::vector<std::string>& args, unsigned ms) {
  TProcessOptions o;
  o.Output = TProcessOutput::Capture;
  o.Wait = true;
  o.WaitTimeoutMs = ms;
  return StartProcess(program, args, o).Output;
}

std::map<std::string, std::string> FrameCounts(const std::string& path) {
  const std::string out = ProgramOutput("ffprobe", {"-v", "error", "-count_frames", "-show_entries",
                                                    "stream=codec_type,nb_read_frames", "-of", "csv=p=0", path});
  std::map<std::string, std::string> m;
  size_t p = 0;
  while (p < out.size()) {
    size_t e = out.find('\n', p);
    // A last line without a newline still counts: e becomes the end of the text and p then steps
    // past it, which ends the loop.
    if (e == std::string::npos) e = out.size();
    const std::string line = out.substr(p, e - p);
    const size_t c = line.find(',');
    // "video,50" gives m["video"] = "50". A second stream of the same kind replaces the first.
    if (c != std::string::npos) m[line.substr(0, c)] = line.substr(c + 1);
    p = e + 1;
  }
  return m;
}

std::string VideoFrameMd5(const std::string& path) {
  const std::string out = ProgramOutput("ffmpeg", {"-v", "error", "-i", path, "-map", "0:v", "-f", "framemd5", "-"});
  std::string sums;
  size_t p = 0;
  while (p < out.size()) {
    size_t e = out.find('\n', p);
    if (e == std::string::npos) e = out.size();
    const std::string line = out.substr(p, e - p);
    // Lines starting with # are framemd5's header. Of a frame line only the text after the last
    // comma, the checksum, is kept, which drops the timestamps.
    if (!line.empty() && line[0] != '#') sums += line.substr(line.rfind(',') + 1) + "\n";
    p = e + 1;
  }
  return sums;
}

bool MakeFlvClip(const std::string& path, int seconds, const std::string& audioCodec) {
  ProgramOutput("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-f", "lavfi", "-i",
                           "sine=frequency=440:sample_rate=44100", "-t", std::to_string(seconds), "-c:v", "flv1",
                           "-c:a", audioCodec, "-y", path});
  // The exit code is not seen here, so the size of the file tells whether a clip was made.
  return ReadWholeFile(path).size() > 1000;
}

}  // namespace testsupport
