#include "app/protocols/Protocols.h"

#include "app/protocols/http/FtpDownload.h"
#include "app/protocols/http/HttpDownload.h"
#include "app/protocols/http/UpdateCheck.h"
#include "app/protocols/http/ZipPreview.h"
#include "app/protocols/rtmp/RtmpDllDownload.h"
#include "app/protocols/rtsp/QuickTimeSession.h"
#include "app/protocols/rtsp/RealMediaDownload.h"
#include "app/protocols/wms/MmstSession.h"
#include "app/protocols/wms/WindowsMediaEntry.h"

void InstallProtocols() {
  InstallHttpDownload();
  InstallZipPreview();
  InstallUpdateCheck();
  InstallFtpDownload();
  InstallRtmpDllDownload();
  InstallRealMediaDownload();
  InstallQuickTimeDownload();
  InstallWindowsMedia();
  SetMmsSessionRun(MmsSessionRun);
}
