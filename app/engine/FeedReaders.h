// The driver's two feed hooks: a finished podcast feed task (category "16") and a finished RSS
// reader task (category "17") have their downloaded file read. The file is read and parsed on
// the download thread; the records (episodes, feed items) change on the main thread only, where
// the windows read them.
#pragma once

#include <string>

class TDelvorThread;

// Reads feed task taskIndex's file into its episodes and fetches new episodes by DownloadMode.
void ParsePodcastFeed(TDelvorThread& th, int taskIndex, const std::string& file);
// Reads RSS task taskIndex's file into the items of its feed (FeedIndex).
void ParseRssFeedFile(TDelvorThread& th, int taskIndex, const std::string& file);
// Installs both into the driver's hooks.
void InstallFeedReaders();
