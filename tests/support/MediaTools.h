// The reference programs tests check against (ffmpeg, ffprobe, rtmpdump, curl): whether one is
// installed, its output, and the frame counts ffprobe reads from a media file.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace testsupport {

bool HaveProgram(const std::string& name);
// Runs program with args (no shell) and returns what it wrote to its output and error, waiting
// at most ms milliseconds.
std::string ProgramOutput(const std::string& program, const std::vector<std::string>& args, unsigned ms = 20000);
// Stream kind ("video", "audio") -> frames ffprobe counts in the file.
std::map<std::string, std::string> FrameCounts(const std::string& path);
// Checksums of the decoded video frames of a file (ffmpeg -f framemd5), one line per frame,
// without timestamps.
std::string VideoFrameMd5(const std::string& path);
// A short test clip made by ffmpeg: 160x120 FLV1 video at 25 frames a second and AAC sound
// (audioCodec names another ffmpeg encoder, such as "libmp3lame").
bool MakeFlvClip(const std::string& path, int seconds = 2, const std::string& audioCodec = "aac");

}  // namespace testsupport
