// Stream parts for the finishing tests: a real ASF file made by ffmpeg, cut into part files the
// way a download over several connections leaves them (the first part with the header, the
// others runs of whole data packets), and the task fields that describe them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/core/TaskStore.h"
#include "app/engine/AsfFormat.h"
#include "tests/support/AsfMedia.h"
#include "tests/support/TestSupport.h"
#include "tests/ui_main/EngineFixture.h"

// An ffmpeg-made ASF file and its header as the header reader sees it.
struct TAsfSource {
  std::string Bytes;
  TAsfHeaderInfo Info;
  size_t HeaderLength = 0;  // header unit: Header Object + Data Object header
  int32_t PacketSize = 0;
  int64_t Packets = 0;

  std::string Header() const { return Bytes.substr(0, HeaderLength); }
  // Packets a .. b - 1.
  std::string PacketRun(int64_t a, int64_t b) const {
    return Bytes.substr(HeaderLength + static_cast<size_t>(a * PacketSize), static_cast<size_t>((b - a) * PacketSize));
  }
  // Header and every data packet: what a complete join must give before its index objects.
  std::string Stream() const { return Header() + PacketRun(0, Packets); }
};

// Loads (once per length and packet size) the ffmpeg file; fails the test when ffmpeg or the
// reader fails, or when the file holds fewer than 12 data packets.
TAsfSource LoadAsfSource(int packetSize, int seconds = 10);

// One part: packets First .. End - 1 in file LocalFile + ".sv@" + No.
struct TPartSpec {
  TPartSpec(int32_t no, int64_t first, int64_t end, std::string bytes = {})
      : No(no), First(first), End(end), Bytes(std::move(bytes)) {}
  int32_t No = 0;
  int64_t First = 0, End = 0;
  std::string Bytes;  // when not empty, the file holds these bytes instead
};

class FinishTest : public EngineTest {
 protected:
  // A Windows Media task in folder dir() named "clip.wmv" whose parts are written from src.
  int AddAsfTask(const TAsfSource& src, const std::vector<TPartSpec>& parts);
  std::string PartPath(int task, int no) const { return Task(task).LocalFile + ".sv@" + std::to_string(no); }
  const std::string& dir() const { return folder.path(); }

  testsupport::TempDir folder;
};

// Runs a program and gives its exit code, with its output and error text in output.
int RunTool(const std::string& program, const std::vector<std::string>& args, std::string& output);
// The duration ffprobe reads from the file, in seconds (-1 when it fails).
double FfprobeDuration(const std::string& path);
