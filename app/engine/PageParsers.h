// Page and parameter parsers around a transfer: the two page resolvers that turn a downloaded
// page into the task's media address, the duplicate test for addresses, and the remote file
// name and local sub-folder derived from a URL.
//
// RTMP tasks carry their connection parameters inside the URL as tagged text: "<playpath>" is
// followed by the stream path, "<swfUrl>" by the player address, "<pageUrl>" by the page and
// "<objectEncoding>" by the object encoding.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// Reads the video site's watch page (the task's LocalFile): takes the page title into PageTitle,
// collects the non-webm formats of the stream map into the task's Mirrors and returns the first
// of them (else the last candidate seen, else ""). The page file is kept: it is the task's only
// file until the caller has an address to fetch instead.
std::string ResolveVideoPage(int taskIndex);

// Reads the music-sharing site's page (the task's LocalFile): the "streamurl" value of the first
// line that holds one, with the line's "name" as PageTitle. The file is kept.
std::string ResolveStreamUrlPage(int taskIndex);

// 1-based index of the first task that is not deleted and already holds url (by its URL,
// CurrentURL, MediaUrl, by path, or through its mirrors; see the comparison rules in the code);
// 0 when none. A path counts only on the same host and port; matchText "ICY" lets a root
// address ("/") be compared by its server too.
int FindTaskByUrl(std::string_view url, std::string_view matchText);

// The file name a URL names: its last segment with five escapes decoded ("%20" "%3f" "%2f" "%26"
// "%40", lower-case forms only); the default media name for a URL that ends in "/". The result
// is one plain name: separators that decoding produced become "_", "." and ".." never come out.
std::string UrlPathFileName(std::string_view url);

// The local sub-folder for a URL: host and path folders, each followed by "/", with : * ? " < > |
// made "_"; "" for a URL without host and path. Empty, "." and ".." segments are dropped, so the
// result always lies inside the folder it is appended to.
std::string UrlDirToLocalPath(std::string_view url);

// The title cleaning both resolvers use: "&amp;quot;" becomes a blank, / \ : ? " < > | * are
// removed, and the result is cut to 250 characters.
std::string CleanPageTitle(std::string_view title);

// Called for each mirror that ResolveVideoPage adds (task index, mirror URL), on the connection
// thread. The main window sets it and, on its own thread, adds a row when its information pane
// shows that task's mirror list.
extern std::function<void(int taskIndex, const std::string& mirrorUrl)> OnVideoPageMirror;
