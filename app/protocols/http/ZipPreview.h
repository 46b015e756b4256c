// The zip preview: lists the entries of a zip archive on an HTTP server from its last 8192
// bytes, without fetching the archive. A size request (aborted once its Content-Length is
// known), then a range request for the tail; the tail's end-of-central-directory record (the
// last 22 bytes, no archive comment) and the central directory records in the tail give one
// entry per archived file.
//
// Layouts read (little-endian):
//   Zip64 end locator, 20 bytes right before the end record: 0 signature 50 4B 06 07, 8-15 offset
//     of the Zip64 end record (signature 50 4B 06 06), where the directory then ends
//   end of central directory, 22 bytes: 0 signature 50 4B 05 06, 10-11 total entries,
//     12-15 directory size, 16-19 directory offset from the start of the file, 20-21 comment length
//   central directory header, 46 bytes + name + extra + comment: 0 signature 50 4B 01 02,
//     12-15 DOS time (low 16 bits) and date, 20-23 compressed size, 24-27 uncompressed size,
//     28-29 name length, 30-31 extra length, 32-33 comment length, 42-45 local header offset
// Every record, and every name, extra field and comment in it, is checked against the bytes of
// the tail: a server's numbers never lead a read outside it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/TaskTypes.h"

class TAbortHook;
class TVKDownThread;

constexpr int kZipTailSize = 8192;

// Reads the entries from tail, the last bytes of an archive of fileSize bytes (the whole
// archive when it is that small). False when the tail has no readable end record (too short,
// another signature, an archive comment, a directory said to end past the record). Records
// that begin before the tail are not there to read: the listing starts at the first record of
// the chain that ends at the end record. Names pass SanitizeZipEntryName.
bool ReadZipTail(std::string_view tail, int64_t fileSize, std::vector<TDispZipPriview>& entries);
// "yyyy-mm-dd hh:mm:ss" of a DOS date (high 16 bits) and time (low 16 bits).
std::string DosDateTimeText(uint32_t dosDateTime);
// An archived name made safe to show and to save by: each folder level through the file-name
// sanitiser ("..", "." and control characters never survive), "\" read as "/", a folder
// entry's final "/" kept.
std::string SanitizeZipEntryName(std::string_view raw);

// The two requests over our HTTP client. The tail (or, for an archive of 8192 bytes or less,
// the whole archive) goes to tail and its file size to fileSize. False with a reason when the
// size is unknown, the tail did not arrive whole, the server sent no partial content, or the
// request was aborted through hook.
bool FetchZipTail(const std::string& url, const std::string& referer, TAbortHook& hook, std::string& tail,
                  int64_t& fileSize, std::string& why);

// An entry's local header (30 bytes at its offset: 0 signature 50 4B 03 04, 26-27 name length,
// 28-29 extra length). Its name and extra field may differ in length from those of the central
// directory record, so only the local header tells where the entry's data begins.
// LocalDataOffset reads the 30 bytes: the data's distance from the header's first byte (30 +
// name length + extra length), or -1 when they are no local header.
int64_t LocalDataOffset(std::string_view header);
// Fetches the local header at offset with a range request. False with a reason when the reply
// is not partial, the 30 bytes did not arrive, they are no local header, or hook aborted it.
bool FetchZipLocalHeader(const std::string& url, const std::string& referer, TAbortHook& hook, int64_t offset,
                         int64_t& dataOffset, std::string& why);

// The body of the preview thread: ZipPreviewState 1, then 2 with the entries in the task
// record, or 3 when the preview failed; a cancel (state 5) is kept and nothing is listed.
void RunZipPreview(TVKDownThread& th);
// Installs RunZipPreview as the preview thread's body.
void InstallZipPreview();
