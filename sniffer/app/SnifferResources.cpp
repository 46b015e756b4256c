// The files the program carries built in and writes out when they are missing.
#include <cstring>

#include "platform/Files.h"
#include "platform/Streams.h"
#include "sniffer/app/SnifferProgram.h"

namespace sniffer {

namespace {

// setting.ini as a first start writes it. Only Normal/Language, TotalRecordCount and PrevDate
// are used; the other keys stay for the files other versions read.
const char kSettingsIni[] =
    "[Normal]\r\n"
    "SavePath=C:\\\r\n"
    "Adapter=\r\n"
    "AdapterDescription=\r\n"
    "IP=\r\n"
    "Netmask=\r\n"
    "LimitativeSpace=20\r\n"
    "Language=English\r\n"
    "MaxTasks=5\r\n"
    "AssociatedFile=1\r\n"
    "AssociatedMenu=1\r\n";

// The English language file. The texts the windows show are built in; this file names the
// language and carries the dialog texts for translators.
const char kEnglishIni[] =
    "[Normal]\r\n"
    "Language=English\r\n"
    "[Control]\r\n"
    "IDD102_1000=Start\r\n"
    "IDD102_1001=Stop\r\n"
    "IDD102_1004=Settings\r\n"
    "IDD102_1007=About\r\n"
    "IDD102_1008=Show menu\r\n"
    "IDD102_1009=Minimize\r\n"
    "IDD102_1010=Exit\r\n"
    "IDD102_1014=Switch to <DOWNLOAD> Mode\r\n"
    "IDD244_TITLE=Settings\r\n"
    "IDD244_SAVEFOLDER=Save Folder\r\n"
    "IDD244_ADAPTER=Adapter\r\n"
    "IDD244_ADDRESS=Address\r\n"
    "IDD244_LANGUAGE=Language\r\n"
    "IDD244_SWF=Grab Flash(.SWF) Files\r\n"
    "IDD244_CLEARCACHE=Clear IE Cache\r\n"
    "IDD262_TITLE=Select adapter\r\n"
    "IDD429_TITLE=IP Address\r\n"
    "IDD354_TITLE=Rename Local File\r\n";

}  // namespace

bool ExtractResourceFile(int id, const std::string& path) {
  const char* text = id == kResourceSettings ? kSettingsIni : id == kResourceLanguage ? kEnglishIni : nullptr;
  if (!text) return false;
  try {
    TFileStream f(path, fmCreate);
    f.WriteBuffer(text, std::strlen(text));
  } catch (...) {
    // The file cannot be written: the program goes on with the defaults of the keys it reads.
  }
  return true;
}

}  // namespace sniffer
