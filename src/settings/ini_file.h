#pragma once
// An INI file held entirely in memory: read whole when it is opened, written
// back whole, and only when it changed.
//
//   TBigIniFile ini(path);              // loads the file when it exists
//   ini.WriteString("Common", "Left", "10");
//   ini.UpdateFile();                   // writes it; raises EFileError
//   // the destructor writes it too, but cannot report a failure
//
// Section names and idents match without regard to ASCII letter case. Every
// search starts at the item found last, so reading or writing a file in its
// own order costs one comparison per step (which is also why even reading
// changes state: one object serves one thread at a time). Other processes
// that change the file meanwhile are overwritten: the settings store guards
// its files with a named lock.
//
// The file may be a host's own, shared with the module, so a rewrite keeps
// what the engine does not read: the lines before the first section, and
// sections whose names repeat an earlier one (without regard to case). Only
// the first section of a name is read and written; the later ones are
// written back as they were, in their places.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/object.h"
#include "settings/file_access.h"

namespace zv {

class TStringList;

// The lines of one section in file order: "ident=value" or any other
// non-empty text. The ident of a line is the trimmed text before its first
// "=", the value the trimmed text after it; a line without "=" has no ident.
class TSectionValues {
 public:
  std::size_t Count() const { return lines_.size(); }
  const std::string& Line(std::size_t index) const { return lines_[index]; }
  bool HasIdent(std::size_t index) const;
  std::string_view Ident(std::size_t index) const;
  std::string_view Value(std::size_t index) const;

  // Index of the first line from the top whose ident equals `ident` (both
  // trimmed, letter case ignored), or -1.
  std::ptrdiff_t IndexOfIdent(std::string_view ident) const;

  // `new_ident`: the caller knows that no line has this line's ident.
  void Add(std::string line, bool new_ident = false);
  // Replaces a line by one with the same ident.
  void Put(std::size_t index, std::string line);
  void Delete(std::size_t index);

 private:
  // What is known of a line: the position of its first "=" once looked for
  // (kUnparsed, kNoEquals or the position) and the hash of its upper-cased
  // ident. Kept apart from the texts so that a search runs through a compact
  // array and touches a text only where the hash agrees.
  struct LineInfo {
    std::int32_t equals = -2;
    std::uint32_t ident_hash = 0;
  };
  enum class Repeats { kUnknown, kNone, kSome };

  const LineInfo& Parsed(std::size_t index) const;
  // Every line parsed, so that a search compares hashes only.
  void ParseAll() const;
  Repeats CheckRepeats() const;

  std::vector<std::string> lines_;
  mutable std::vector<LineInfo> info_;
  // The line found last: the next search starts there.
  mutable std::size_t last_index_ = 0;
  // Whether two lines share an ident. Only then can a search that starts in
  // the middle find a later line than the first from the top.
  mutable Repeats repeats_ = Repeats::kNone;
  // Lines are parsed on the first search of the section, not when loaded: a
  // large file of which a few values are read costs little more than its
  // reading.
  mutable bool all_parsed_ = true;
};

// Sections in file order, each owning its lines. A section whose name
// repeats an earlier one is hidden: kept in its place to be written back,
// never found.
class TSectionList {
 public:
  std::size_t Count() const { return sections_.size(); }
  const std::string& Name(std::size_t index) const { return sections_[index].name; }
  bool Hidden(std::size_t index) const { return sections_[index].hidden; }
  TSectionValues& Values(std::size_t index) { return *sections_[index].values; }
  const TSectionValues& Values(std::size_t index) const { return *sections_[index].values; }

  // Index of the section named `name` (hidden ones skipped), searched from
  // the current section round to the one before it; the section found
  // becomes current. -1 when there is none.
  std::ptrdiff_t FindSection(std::string_view name) const;
  // Appends an empty section, which becomes current. A hidden one must
  // follow a section of the same name; a visible one must have no namesake.
  std::size_t Add(std::string name, bool hidden = false);
  // Removes a section. When it was the one found for its name, the next
  // section of that name takes its part, as it would on reading the file
  // again.
  void Delete(std::size_t index);
  void Clear();

 private:
  struct Section {
    std::string name;
    std::unique_ptr<TSectionValues> values;
    bool hidden = false;
  };

  std::vector<Section> sections_;
  std::size_t hidden_count_ = 0;
  // The sections' name hashes in a compact array of their own for searching.
  std::vector<std::uint32_t> name_hashes_;
  mutable std::size_t current_ = 0;
};

class TBigIniFile : public TObject {
 public:
  // Loads `file_name` when it exists; an empty name makes a file that lives
  // in memory only. A file that exists but cannot be read raises EFileError.
  explicit TBigIniFile(std::string file_name, FileAccess& access = DefaultFileAccess());
  // Writes the file when it changed; a failure is swallowed here (call
  // UpdateFile first to learn of it).
  ~TBigIniFile() override;

  const std::string& FileName() const { return file_name_; }
  bool Modified() const { return modified_; }

  std::string ReadString(std::string_view section, std::string_view ident, std::string_view default_value) const;
  // Decimal, or hexadecimal after "0x" or "$"; anything else gives the default.
  std::int32_t ReadInteger(std::string_view section, std::string_view ident, std::int32_t default_value) const;
  // Either "." or "," as the decimal separator; what does not convert gives
  // the default.
  double ReadFloat(std::string_view section, std::string_view ident, double default_value) const;
  bool ReadBool(std::string_view section, std::string_view ident, bool default_value) const;
  // Appends the section's idents in order (lines without one skipped).
  void ReadSection(std::string_view section, TStringList& idents) const;
  void ReadSections(TStringList& sections) const;
  // Appends the section's lines as they stand.
  void ReadSectionValues(std::string_view section, TStringList& lines) const;
  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view ident) const;

  // Sets the line "ident=value", changing the file only when the line
  // differs. An empty ident erases the section instead (or, with an empty
  // section and value too, writes the file).
  void WriteString(std::string_view section, std::string_view ident, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view ident, std::int32_t value);
  // General format, up to 15 significant digits.
  void WriteFloat(std::string_view section, std::string_view ident, double value);
  void WriteBool(std::string_view section, std::string_view ident, bool value);
  // Removes the ident's line; the section is created when missing.
  void DeleteKey(std::string_view section, std::string_view ident);
  void EraseSection(std::string_view section);
  void Clear();

  // The whole file as lines: the lines before the first section and an
  // empty line when there are any, then per section (hidden ones too)
  // "[name]", its lines, an empty line.
  void GetStrings(TStringList& lines) const;
  // Replaces everything with the lines, read as a file's lines are.
  void SetStrings(const TStringList& lines);

  // Replaces everything with an INI text as loading a file does; the file
  // then counts as unchanged.
  void LoadFromBytes(std::string_view bytes);
  // The text that UpdateFile writes.
  std::string SaveToBytes() const;

  // Writes the file when it changed and has a name: the lines before the
  // first section and an empty line, then every section that has lines
  // (hidden ones in their places), each line ended by CR LF, an empty line
  // after each section.
  // Raises EFileError; the old file is then kept and the file still counts
  // as changed.
  void UpdateFile();

 private:
  void Parse(std::string_view bytes);
  // The section's index, created at the end when missing.
  std::size_t SectionForWriting(std::string_view section);

  std::string file_name_;
  FileAccess& access_;
  // The lines before the first section: never read, written back as they
  // were (a host's header comments, say).
  std::vector<std::string> head_lines_;
  TSectionList sections_;
  bool modified_ = false;
};

}  // namespace zv
