// The one registration point of the protocol families: each installs its entry into the task
// driver's protocol table here. The programs and the headless host call InstallProtocols once
// at start, after InstallDownloadEngine and before the first task runs; the engine itself
// includes no protocol. A new family (Windows Media, Real and QuickTime RTSP, RTMP) adds its
// installation to InstallProtocols.
#pragma once

void InstallProtocols();
