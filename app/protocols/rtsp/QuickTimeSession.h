// QuickTime tasks (stream kind 3) from an RTSP server of the QuickTime/Darwin family: DESCRIBE,
// up to three SETUPs over one TCP connection with interleaved RTP, PLAY, and the data behind
// PLAY written whole, frame by frame, into LocalFile + ".sv@". Every request and every accepted
// reply goes into the dialogue file LocalFile + ".hdr"; the movie building library later makes
// the movie from the two files. An address of the web is fetched over HTTP instead.
#pragma once

class TDelvorThread;

// The driver's entry for stream kind 3.
void DownloadQuickTime(TDelvorThread& th);
// One RTSP session run of the connection with its waited retries.
void QtRtspSessionRun(TDelvorThread& th);
// Installs DownloadQuickTime as the driver's QuickTime entry.
void InstallQuickTimeDownload();
