// INI files as the original platform's profile calls treat them: "[Section]" lines open
// sections, "key=value" lines hold values, section and key names compare without regard to ASCII
// case, the first of duplicate sections or keys wins. Rewriting keeps every line that did not
// change byte for byte (comments, blank lines, spacing, line ends): an existing key's value is
// replaced in place, a new key goes after the last key of its section, a new section goes to the
// end of the file.
//
// TIniFile writes through: every Write*, DeleteKey and EraseSection rewrites the file at once,
// and reads see changes other writers made to the file. TMemIniFile reads the file once and
// writes it only at UpdateFile. A failed write raises EIniFileException("Unable to write to
// <file>").
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/StringList.h"
#include "platform/Strings.h"  // TDateTime

class TCustomIniFile {
 public:
  virtual ~TCustomIniFile();
  TCustomIniFile(const TCustomIniFile&) = delete;
  TCustomIniFile& operator=(const TCustomIniFile&) = delete;

  const std::string& FileName() const { return fileName_; }

  bool SectionExists(const std::string& section) const;
  bool ValueExists(const std::string& section, const std::string& ident) const;

  // The value with blanks around it removed and one pair of matching surrounding quotes ('' or
  // "") taken off; def when the key is absent. A key that is present with an empty value gives "".
  std::string ReadString(const std::string& section, const std::string& ident, const std::string& def) const;
  void WriteString(const std::string& section, const std::string& ident, const std::string& value);
  // Decimal, "$hex" or "0xhex"; def when absent or not a number.
  int32_t ReadInteger(const std::string& section, const std::string& ident, int32_t def) const;
  void WriteInteger(const std::string& section, const std::string& ident, int32_t value);
  int64_t ReadInt64(const std::string& section, const std::string& ident, int64_t def) const;
  void WriteInt64(const std::string& section, const std::string& ident, int64_t value);
  // Any integer other than 0 is true; written as "1" or "0".
  bool ReadBool(const std::string& section, const std::string& ident, bool def) const;
  void WriteBool(const std::string& section, const std::string& ident, bool value);
  // In the process-wide number and date formats (FloatToStr, DateTimeToStr); def when absent or
  // unreadable.
  double ReadFloat(const std::string& section, const std::string& ident, double def) const;
  void WriteFloat(const std::string& section, const std::string& ident, double value);
  TDateTime ReadDateTime(const std::string& section, const std::string& ident, TDateTime def) const;
  void WriteDateTime(const std::string& section, const std::string& ident, TDateTime value);

  // Key names of the section in file order (as they are spelled in the file).
  std::vector<std::string> ReadSection(const std::string& section) const;
  // Section names in file order, each once.
  std::vector<std::string> ReadSections() const;
  // "key=value" for every key of the section, values as ReadString gives them.
  std::vector<std::string> ReadSectionValues(const std::string& section) const;
  // The same into a string list (which is cleared first).
  void ReadSection(const std::string& section, TStringList& out) const { Fill(out, ReadSection(section)); }
  void ReadSections(TStringList& out) const { Fill(out, ReadSections()); }
  void ReadSectionValues(const std::string& section, TStringList& out) const { Fill(out, ReadSectionValues(section)); }

  // Removes the section (every section of that name) with all its lines.
  void EraseSection(const std::string& section);
  // Removes the key's line(s) from the section.
  void DeleteKey(const std::string& section, const std::string& ident);
  // Writes pending changes (TMemIniFile); nothing to do for TIniFile.
  virtual void UpdateFile();

 protected:
  // rights: permission bits when the file is created (before the umask).
  TCustomIniFile(const std::string& fileName, bool writeThrough, mode_t rights);
  // Replaces the file with the lines held in memory; raises EIniFileException.
  void WriteOut();

 private:
  struct Doc;
  static void Fill(TStringList& out, const std::vector<std::string>& items) {
    out.Clear();
    for (const auto& s : items) out.Add(s);
  }
  // Makes the in-memory copy current with the file (write-through only).
  void Refresh() const;
  // After a change: writes the file now (write-through only).
  void Changed();

  std::string fileName_;
  bool writeThrough_;
  mode_t rights_;
  std::unique_ptr<Doc> doc_;
};

class TIniFile : public TCustomIniFile {
 public:
  explicit TIniFile(const std::string& fileName, mode_t rights = 0600) : TCustomIniFile(fileName, true, rights) {}
};

class TMemIniFile : public TCustomIniFile {
 public:
  explicit TMemIniFile(const std::string& fileName, mode_t rights = 0600) : TCustomIniFile(fileName, false, rights) {}
  void UpdateFile() override;
};
