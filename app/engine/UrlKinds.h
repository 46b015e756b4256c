// What kind of download an address is, what its local file is called by default, and which
// protocol a stream download tries next.
#pragma once

#include <string>
#include <string_view>

#include "app/core/Settings.h"

// Hosts of the few sites that the engine knows by their address patterns. The paths and query
// keys of the patterns are fixed; the hosts are settings ([Sites] of "vk.ini", lower-case), and
// these fields are those settings under the names the rules use. An empty host switches its
// patterns off.
struct TKnownSites {
  std::string& VideoHost = ::VideoHost;                // video-sharing site: host + "/watch?v=", "/?v=", "/user/"
  std::string& VideoShortHost = ::VideoShortHost;      // its short-link host + "/"
  std::string& RadioHost = ::RadioHost;                // radio directory (also "www." + it and "yp." + it): ".pls?id="
  std::string& Radio2Host = ::Radio2Host;              // second radio directory: host + "/listen.php?pid="
  std::string& StreamPortalPath = ::StreamPortalPath;  // host path of the stream portal (Windows Media files)
  std::string& MusicHost = ::MusicHost;                // music-sharing site: "http://" + host, and "http://www." + host
  TKnownSites() = default;
  TKnownSites(const TKnownSites&) = delete;  // one set of hosts: the settings
  TKnownSites& operator=(const TKnownSites&) = delete;
};
extern TKnownSites KnownSites;

// True when the address, lower-cased, holds the music-sharing site's page prefix: "http://" +
// MusicHost or "http://www." + MusicHost (false while MusicHost is empty).
bool IsMusicSiteUrl(std::string_view url);

// An address of the video site (holding VideoHost + "/") without its "range=" parameters, which
// ask the site for a part of the file only: a task fetches the whole file. Other addresses, and
// all of them while VideoHost is empty, stay as they are.
std::string WithoutVideoRangeParam(std::string_view url);

// Stream kind of an address: 0 general file, 1 Windows Media, 2 RealMedia, 3 QuickTime,
// 4 SHOUTcast/MP3 stream, 5 Flash video page, 6 Flash video over RTMP.
int ClassifyUrl(std::string_view url);

// Default local file name of a plain download: the last path segment with five escapes decoded,
// query and forbidden characters removed, at most 150 characters plus the extension; else
// "media.wmv", "media.flv", the default media name or "media.dat" by the scheme. The result is
// always one plain name ("." and ".." never come out).
std::string MakeFileNameFromUrl(std::string_view url);

// Default local file name of a stream recording ("radio.*" when the address names none).
std::string MakeStreamFileName(std::string_view url);

// The default media name of the program, "data" when it is empty.
std::string DefaultFileName();

// The protocol variant a stream task is to use now (1 HTTP, 2 MMS, 3 RTSP, 4 PNM, 6 RTMP; 0 none),
// stepping through the user's protocol order; updates the task's ProtocolVariant.
int NextProtocolVariant(int taskIndex);

// The step of NextProtocolVariant over one order list ("231") and its flags ("111"): the first
// enabled entry when current is 0, else the next enabled one after current, wrapping to the
// front; current when none is enabled.
int NextVariantInOrder(int current, std::string_view order, std::string_view enabled);
