// The rules behind the add dialog's URL-list page and mirror page, without windows: the entries
// of the URL filter, its tri-state "Select All" boxes and the test a row must pass, the address
// check of the row editor, and the checks of a new or changed mirror URL.
#pragma once

#include <string>
#include <vector>

#include "app/ui/adddlg/AddDlgLogic.h"

// One entry of the filter's host or extension list.
struct TFilterEntry {
  std::string Text;
  bool Checked = false;
  bool operator==(const TFilterEntry&) const = default;
};

// The text of the extension entry of rows without an extension.
extern const char* const kNoExtensionEntry;  // "(None)"

// The host entries (each host once, ignoring case, checked) and the extension entries (each
// extension once, "(None)" for an empty one, unchecked) of the rows, in row order.
void GatherFilterEntries(const std::vector<TUrlListRow>& rows, std::vector<TFilterEntry>& hosts,
                         std::vector<TFilterEntry>& extensions);

// The state a "Select All" box shows for its list: 0 unchecked (no entry checked), 1 checked
// (all entries checked), 2 grayed (some).
int SelectAllState(const std::vector<TFilterEntry>& entries);

// The filter's other choices: the specific strings (used when on) and the six stream kinds of
// the fixed list, checked or not, in the order of the row images 33, 39, 40, 31, 41, 66.
struct TUrlFilterChoice {
  std::vector<TFilterEntry> Hosts;
  std::vector<TFilterEntry> Extensions;
  bool UseStrings = false;
  std::vector<std::string> Strings;
  bool Streams[6] = {true, true, true, true, true, true};
};
extern const int kFilterStreamImages[6];

// Whether a row passes the filter: its host's entry (ignoring case) and its extension's entry
// are checked, one of the strings (when on; case-sensitive, an empty line matches nothing)
// occurs in its URL, and its stream kind, when it is one of the six, is checked.
bool UrlPassesFilter(const TUrlListRow& row, const TUrlFilterChoice& choice);

// The row editor's address check: MMS, MMST, MMSU, RTSP, PNM, HTTP or FTP (any letter case).
bool RowEditorAcceptsUrl(const std::string& url);

// The checks of the mirror window's OK for the trimmed URL against the listed mirrors (in update
// mode the selected row takes part too). Returns the message of the first failed check, empty
// when the URL may be listed.
std::string CheckMirrorUrl(const std::string& url, const std::vector<std::string>& listed);
