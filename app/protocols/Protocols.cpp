#include "app/protocols/Protocols.h"

#include "app/protocols/http/FtpDownload.h"
#include "app/protocols/http/HttpDownload.h"

void InstallProtocols() {
  InstallHttpDownload();
  InstallFtpDownload();
}
