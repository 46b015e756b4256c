// Which HTTP replies are media worth recording, and which sites the user asked to record: the
// site list read from the "recordedsites" file and three built-in tables (media extensions,
// content types, excluded extensions) that every capture start rebuilds.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace ravelin {

class TUrlFilter {
 public:
  static constexpr int kSiteCount = 200;
  static constexpr size_t kSiteWidth = 99;  // characters kept of a line
  static constexpr int kMaxTasks = 1000;

  // Reads one pattern a line (CR LF or LF), the first 200 lines, each cut to 99 characters;
  // later entries become empty. A missing or unreadable file leaves the list as it was.
  void LoadSiteList(const std::string& path);
  // Fills the three built-in tables (until then every membership test answers false).
  void BuildTables();

  bool IsMediaExtension(std::string_view ext) const { return InTable(media_, ext); }
  bool IsListedContentType(std::string_view type) const { return InTable(types_, type); }
  bool IsExcludedExtension(std::string_view ext) const { return InTable(excluded_, ext); }

  // True when a non-empty site entry occurs, ignoring case, in the host or in the referrer; an
  // empty host never matches.
  bool MatchSiteList(std::string_view host, std::string_view referer) const;
  // The decision for one reply: by the URL's extension and the content type (compared exactly);
  // false once taskCount has reached 1000.
  bool NeedsRecording(std::string_view url, std::string_view contentType, int taskCount) const;

  const std::array<std::string, kSiteCount>& Sites() const { return sites_; }

 private:
  template <size_t N>
  static bool InTable(const std::array<std::string, N>& t, std::string_view s);

  std::array<std::string, kSiteCount> sites_;
  std::array<std::string, 100> media_, types_, excluded_;
};

}  // namespace ravelin
