// RealMedia tasks over RTSP (and pnm:// addresses, which Real/Helix servers serve over RTSP too):
// the connection's run with bounded, waited retries, the session with a Real/Helix server, the
// header completion at its end, and the installation of the run and of the RealMedia assembly.
#pragma once

class TDelvorThread;
struct TRealConnection;

// The driver's entry for stream kind 2: the protocol variant, then HTTP (variant 1, through the
// HTTP run) or the RTSP session with its retries.
void DownloadRealMedia(TDelvorThread& th);
// One RTSP session run of the connection, retried with waits while attempts are allowed.
void RealRtspSessionRun(TDelvorThread& th);
// At the end of a session: completes the header of the connection's RealMedia file (header
// count, stream sums and averages, duration, data size and packet count) and, for a stream
// that is not live, writes ".ffi" with the sizes of the packets it holds. False on a file error.
bool PatchRealMediaHeader(TRealConnection& c);

// Installs DownloadRealMedia as the driver's RealMedia entry and AssembleRealMedia as the
// finishing code's RealMedia joiner.
void InstallRealMediaDownload();
