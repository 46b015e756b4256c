// What the HTTP-FLV capture recognises in captured TCP payloads: the RTMP play-start and
// play-stop statuses (the AMF0 short strings "NetStream.Play.Start" / "NetStream.Play.Stop", any
// letter case), and HTTP requests for FLV files; and the names of the files it writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zqrec {

// True when the payload holds the AMF0 string of the play-start (stop false) or play-stop status.
bool HoldsPlayStatus(const uint8_t* p, size_t n, bool stop);

// The URL of an HTTP request for an FLV file in a payload sent to port 80 ("http://" + Host +
// path), or "" when the payload is no such request. videoService is the domain of the video
// service whose "/get_video?video_id=" requests are FLV files ("" leaves that rule out). Paths and
// hosts of 2048 bytes or more are no request.
std::string FlvRequestUrl(const uint8_t* p, size_t n, std::string_view videoService = {});

// The base name of a fetched file: the URL path's last part, lower-cased and cut after its
// first ".flv" (then without it), else "flash"; "?" becomes "_", and the name passes the
// system's sanitiser.
std::string FetchBaseName(std::string_view path);

// The first of folder + base + ".@@@", folder + base + "[n].@@@" (n = 1, 2, ...) for which
// neither that name nor the same name with "flv" in place of "@@@" exists.
std::string FreeRecordName(const std::string& folder, const std::string& base);

// A name with "flv" in place of its last three characters ("x.@@@" -> "x.flv"), or, when a file
// of that name exists, the first free base[n].flv beside it: a finished file never replaces one.
std::string FreeFlvName(const std::string& running);

}  // namespace zqrec
