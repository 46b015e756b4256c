// The sniffer's tools: FLV repair and the import of a data file left by an earlier run.
#pragma once

#include <string>

#include "platform/Types.h"

class QWidget;

namespace sniffer {

class TSnifferEngine;

struct TRepairResult {
  bool Ok = false;
  std::string Output;   // the repaired file
  std::string Message;  // what the user is told
  int Tags = 0;         // tags written
};
// Writes path + ".fixed.flv" (a free name beside it): every tag of the file, with previous-tag
// sizes that match the tags and audio and video timestamps from a counter (+12 per audio tag,
// +10 per video tag).
TRepairResult RepairFlvFile(const std::string& path);
// Asks for an FLV file, repairs it and tells the result.
void RepairFlvFileChosen(QWidget* parent);

// Takes a data file ("BRD" header) as a stopped record that the next rebuild turns into a
// file; sends 32772 and 32858 to hwnd. The record's index, or 0 with the reason in why.
int ImportDataFile(TSnifferEngine& engine, HWND hwnd, const std::string& path, std::string& why);
// Asks for a data file and imports it (the reason is shown when it is refused).
void ImportDataFileChosen(TSnifferEngine& engine, HWND hwnd, QWidget* parent);

}  // namespace sniffer
