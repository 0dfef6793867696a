/*
 * Tests the INI engine in memory and on disk. Covered are how loaded bytes split into lines and
 * sections, which of several same-named sections or idents is read and written, how integers,
 * floats and booleans parse and format, and when a write counts as a change. Repeated sections,
 * head lines and comments must survive a save. The on-disk fixture gives each test a fresh folder.
 * FileAccess subclasses inject failures in creating, writing, flushing or moving the temporary
 * file; the old file must stay intact, no temporary file may be left and no other program's file
 * may be touched.
 */
#include "settings/ini_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "../expect_error.h"
#include "component/string_list.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

TEST(IniFile, LoadingFollowsTheLineRules) {
  // CR, LF and CR LF all end lines; empty lines and the end-of-file
  // character are skipped; lines before the first section are never read
  // but written back; section names are not trimmed; other lines are kept
  // as they stand.
  TBigIniFile ini("");
  // Traced: "orphan=1" comes before any section; a lone CR ends "[A]"; the empty line and the
  // lines holding only the end-of-file character drop out; "  " and "; note" stay in A; "y=" ends
  // in that character, which the value trim removes; "[C]" gets no lines.
  ini.LoadFromBytes(
      "orphan=1\r\n[A]\rx = 5\n\n  \r\n; note\r\n[ B ]\r\n\x1A\r\ny=\x1A\r\n[C]\r\n\x1A");
  EXPECT_FALSE(ini.Modified());
  TStringList sections;
  ini.ReadSections(sections);
  // Sections are listed in file order with their spaces kept.
  EXPECT_EQ(sections.Text(), "A\r\n B \r\nC\r\n");
  EXPECT_EQ(ini.ReadString("a", "X", "?"), "5") << "ident and value are trimmed, names match without case";
  EXPECT_EQ(ini.ReadString("A", "orphan", "?"), "?");
  EXPECT_EQ(ini.ReadString(" b ", "y", "?"), "") << "the value is trimmed of control characters too";
  // The section is named " B ", so "B" without the spaces does not match.
  EXPECT_FALSE(ini.SectionExists("B"));

  TStringList lines;
  ini.ReadSectionValues("A", lines);
  // Values are the section's lines as loaded, so the blank-looking and comment lines come back
  // unchanged.
  EXPECT_EQ(lines.Text(), "x = 5\r\n  \r\n; note\r\n");
  TStringList idents;
  ini.ReadSection("A", idents);
  EXPECT_EQ(idents.Text(), "x\r\n") << "lines without an ident are skipped";

  // Saving writes CR LF throughout, with an empty line after the head lines and after each
  // section; "y=" keeps its end-of-file character because only reads trim it.
  EXPECT_EQ(ini.SaveToBytes(), "orphan=1\r\n\r\n[A]\r\nx = 5\r\n  \r\n; note\r\n\r\n[ B ]\r\ny=\x1A\r\n\r\n")
      << "the section without lines is not written";
}

TEST(IniFile, RepeatedSectionsAreNeverReadButKeptInTheirPlaces) {
  TBigIniFile ini("");
  // Layout: A, b, then a and B repeating those names in another case, then A a third time; B has
  // no lines.
  ini.LoadFromBytes("[A]\r\nx=1\r\n[b]\r\nz=3\r\n[a]\r\ny=2\r\nx=5\r\n[B]\r\n[A]\r\nw=4\r\n");
  EXPECT_FALSE(ini.Modified()) << "loading changes nothing";
  EXPECT_EQ(ini.ReadString("a", "x", ""), "1") << "the first section of a name is the one read";
  EXPECT_FALSE(ini.ValueExists("A", "y"));
  TStringList sections;
  ini.ReadSections(sections);
  // Only the first section of each name is listed, so the repeats do not appear.
  EXPECT_EQ(sections.Text(), "A\r\nb\r\n");

  ini.WriteString("a", "x", "6");  // the first one is also the one written
  // y goes into the first [A] as well, appended after its last line, even though the later [a]
  // already has a y.
  ini.WriteString("A", "y", "7");
  // [B] has no lines and is left out, while the hidden [a] and the last [A] are written back
  // unchanged.
  EXPECT_EQ(ini.SaveToBytes(),
            "[A]\r\nx=6\r\ny=7\r\n\r\n[b]\r\nz=3\r\n\r\n[a]\r\ny=2\r\nx=5\r\n\r\n[A]\r\nw=4\r\n\r\n");

  // Without the first section, the next of its name is what a reader of the
  // file finds: in memory too.
  ini.EraseSection("A");
  // With the first [A] erased, [a] is now the first of the name, so its y=2 is read, while the
  // last [A]'s w stays hidden behind it.
  EXPECT_EQ(ini.ReadString("A", "y", ""), "2");
  EXPECT_EQ(ini.ReadString("A", "w", ""), "");
  // Writing x now replaces x=5 in [a], the section that became first.
  ini.WriteString("A", "x", "8");
  EXPECT_EQ(ini.SaveToBytes(), "[b]\r\nz=3\r\n\r\n[a]\r\ny=2\r\nx=8\r\n\r\n[A]\r\nw=4\r\n\r\n");
  // Erasing the new first section exposes the last [A] with w=4; one more erase leaves no section
  // of the name.
  ini.EraseSection("a");
  EXPECT_EQ(ini.ReadString("A", "w", ""), "4");
  ini.EraseSection("a");
  EXPECT_FALSE(ini.SectionExists("A"));

  // A copy through the whole-file lines keeps hidden sections and head lines.
  TBigIniFile source("");
  source.LoadFromBytes("; head\r\n[S]\r\nk=1\r\n[s]\r\nk=2\r\n");
  TStringList all;
  source.GetStrings(all);
  TBigIniFile copy("");
  // SetStrings rebuilds from the whole-file lines as loading would, so the head comment and the
  // hidden [s] come back and the first [S] is the one read.
  copy.SetStrings(all);
  EXPECT_EQ(copy.SaveToBytes(), source.SaveToBytes());
  EXPECT_EQ(copy.ReadString("S", "k", ""), "1");
}

TEST(IniFile, NumbersBooleansAndDefaults) {
  TBigIniFile ini("");
  ini.LoadFromBytes(
      "[N]\nhex=0x1F\nhex2=0X1f\ndollar=$10\nneg=-5\nbig=99999999999\nword=abc\nempty=\n"
      "comma=1,5\ndot=1.5\nexp=-2.5e3\nhalf=.5\ninf=-INF\nbad=1,000.5\nyes=yes\ntwo=2\nzero=0\n");
  struct IntCase {
    const char* ident;
    std::int32_t expected;
  };
  // Integers take decimal, 0x or $ hexadecimal and a sign. 99999999999 is beyond the int32 range
  // and "1.5" is not an integer, so both give the default 7, as do a word, an empty value and a
  // missing ident.
  for (const IntCase& c : {IntCase{"hex", 31}, IntCase{"hex2", 31}, IntCase{"dollar", 16}, IntCase{"neg", -5}, IntCase{"big", 7},
                           IntCase{"word", 7}, IntCase{"empty", 7}, IntCase{"missing", 7}, IntCase{"dot", 7}}) {
    EXPECT_EQ(ini.ReadInteger("N", c.ident, 7), c.expected) << c.ident;
  }
  struct FloatCase {
    const char* ident;
    double expected;
  };
  // Floats accept a comma or a dot as the decimal separator, an exponent and a leading point;
  // "0x1F" and "1,000.5" are not read as floats and give the default 9.
  for (const FloatCase& c : {FloatCase{"comma", 1.5}, FloatCase{"dot", 1.5}, FloatCase{"exp", -2500},
                             FloatCase{"half", 0.5}, FloatCase{"neg", -5}, FloatCase{"hex", 9},
                             FloatCase{"bad", 9}, FloatCase{"word", 9}, FloatCase{"empty", 9}}) {
    EXPECT_EQ(ini.ReadFloat("N", c.ident, 9), c.expected) << c.ident;
  }
  EXPECT_TRUE(std::isinf(ini.ReadFloat("N", "inf", 0)));
  // ReadBool reads the value as an integer: any non-zero number is true, zero is false, anything
  // else gives the default.
  EXPECT_TRUE(ini.ReadBool("N", "two", false));
  EXPECT_FALSE(ini.ReadBool("N", "zero", true));
  EXPECT_TRUE(ini.ReadBool("N", "yes", true)) << "not a number: the default";
  EXPECT_FALSE(ini.ReadBool("N", "yes", false));

  TBigIniFile out("");
  out.WriteInteger("S", "i", -42);
  out.WriteFloat("S", "f", 0.1);
  out.WriteFloat("S", "g", 1.0 / 3);
  out.WriteFloat("S", "big", 1e20);
  out.WriteFloat("S", "nan", std::nan(""));
  out.WriteBool("S", "t", true);
  out.WriteBool("S", "u", false);
  // Floats are written with up to 15 significant digits and no trailing zeros, so 1/3 becomes
  // fifteen threes; large values use an upper-case E, NaN is written as NAN, and booleans as 1 and
  // 0.
  EXPECT_EQ(out.SaveToBytes(), "[S]\r\ni=-42\r\nf=0.1\r\ng=0.333333333333333\r\nbig=1E20\r\nnan=NAN\r\nt=1\r\nu=0\r\n\r\n");
  // Both special forms read back: 1E20 as 1e20 and NAN as a NaN.
  EXPECT_EQ(out.ReadFloat("S", "big", 0), 1e20);
  EXPECT_TRUE(std::isnan(out.ReadFloat("S", "nan", 0)));
}

TEST(IniFile, WritingChangesTheFileOnlyWhenALineDiffers) {
  TBigIniFile ini("");
  ini.LoadFromBytes("[A]\r\nx = 5\r\n");
  // The written line is built as ident=value and compared with the stored line as a whole, so
  // spacing or ident case alone counts as a change even when the value is equal.
  ini.WriteString("A", "x", "5");
  EXPECT_TRUE(ini.Modified()) << "\"x = 5\" is not the line \"x=5\"";
  // Reloading clears Modified, so each check starts from an unchanged file.
  ini.LoadFromBytes("[A]\r\nx=5\r\n");
  ini.WriteString("a", "X", "5");
  EXPECT_TRUE(ini.Modified()) << "the ident's case is part of the line";
  ini.LoadFromBytes("[A]\r\nx=5\r\n");
  ini.WriteString("A", "x", "5");
  EXPECT_FALSE(ini.Modified());
  ini.WriteString("A", "x", "6");
  EXPECT_TRUE(ini.Modified());

  ini.WriteString("New", "k", "v");  // a missing section is appended at the end
  // A new ident in an existing section is appended after that section's last line, ahead of the
  // sections that follow.
  ini.WriteString("A", "y", "7");
  EXPECT_EQ(ini.SaveToBytes(), "[A]\r\nx=6\r\ny=7\r\n\r\n[New]\r\nk=v\r\n\r\n");

  // Idents match without case, so "X" removes x=6.
  ini.DeleteKey("A", "X");
  ini.DeleteKey("Other", "k");  // creates the section, which stays unwritten
  EXPECT_TRUE(ini.SectionExists("other"));
  ini.WriteString("New", "", "");  // an empty ident erases the section
  EXPECT_EQ(ini.SaveToBytes(), "[A]\r\ny=7\r\n\r\n");
  ini.EraseSection("a");
  EXPECT_FALSE(ini.SectionExists("A"));
  // Only the empty Other is left, and empty sections are not written, so the save is empty.
  EXPECT_EQ(ini.SaveToBytes(), "");
}

TEST(IniFile, TheFirstLineOfARepeatedIdentWinsWhereverTheSearchStarts) {
  TBigIniFile ini("");
  // S holds two a lines; reading b first moves the search position past the first a, and that must
  // not make the second a win.
  ini.LoadFromBytes("[S]\r\na=1\r\nb=2\r\na=3\r\n[T]\r\nc=4\r\n");
  EXPECT_EQ(ini.ReadString("S", "b", ""), "2");
  EXPECT_EQ(ini.ReadString("S", "a", ""), "1");
  EXPECT_EQ(ini.ReadString("T", "c", ""), "4");
  EXPECT_EQ(ini.ReadString("S", "A", ""), "1");
  ini.WriteString("S", "a", "9");
  // Only the first a changes; the second stays as a hidden duplicate.
  EXPECT_EQ(ini.SaveToBytes(), "[S]\r\na=9\r\nb=2\r\na=3\r\n\r\n[T]\r\nc=4\r\n\r\n");
  ini.DeleteKey("S", "a");
  // With the first a deleted, a=3 becomes the first of its ident and is read.
  EXPECT_EQ(ini.ReadString("S", "a", ""), "3");

  TStringList all;
  ini.GetStrings(all);
  EXPECT_EQ(all.Text(), "[S]\r\nb=2\r\na=3\r\n\r\n[T]\r\nc=4\r\n\r\n");
  TBigIniFile copy("");
  copy.SetStrings(all);
  // SetStrings replaces the content, so the copy counts as modified even though its text matches.
  EXPECT_TRUE(copy.Modified());
  EXPECT_EQ(copy.SaveToBytes(), ini.SaveToBytes());
}

TEST(IniFile, RandomAccessAgreesWithAPlainSearch) {
  // The searches start where the last one ended; whatever the order of the
  // requests, each must find what a search from the top finds.
  TBigIniFile ini("");
  // Twenty sections of thirty keys; section indexes 20-21 and key indexes 30-31 do not exist, so
  // some random reads ask for missing names and must get the default -1.
  std::mt19937 random(7);
  for (int s = 0; s < 20; ++s) {
    for (int k = 0; k < 30; ++k) ini.WriteInteger("Sec" + std::to_string(s), "Key" + std::to_string(k), s * 100 + k);
  }
  for (int step = 0; step < 5000; ++step) {
    const int s = static_cast<int>(random() % 22);
    const int k = static_cast<int>(random() % 32);
    const std::int32_t expected = s < 20 && k < 30 ? s * 100 + k : -1;
    // Upper-cased section names and lower-cased idents check that the case-insensitive match holds
    // from every search start.
    ASSERT_EQ(ini.ReadInteger("SEC" + std::to_string(s), "key" + std::to_string(k), -1), expected);
  }
}

class IniFileOnDisk : public ::testing::Test {
 protected:
  // Each test gets its own folder named with a random number, so the files in it can be counted
  // without other runs interfering.
  void SetUp() override {
    std::random_device seed;
    folder_ = fs::temp_directory_path() / ("zv_ini_" + std::to_string(seed()));
    fs::create_directories(folder_);
    path_ = (folder_ / "settings.ini").string();
  }
  void TearDown() override {
    // Errors are swallowed so a failed cleanup does not fail the test.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void Store(const std::string& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  // Counts the folder's entries; tests use it to check that no temporary file remains next to the
  // settings file.
  std::size_t FilesInFolder() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
  }

  fs::path folder_;
  std::string path_;
};

// A disk that fills up halfway through the new file.
class FullDisk : public FileAccess {
 public:
  int writes = 0;

 protected:
  // Writes the first half of the bytes and then throws, leaving a partial temporary file for the
  // engine to clean up; writes counts the calls, so a test can also use this class to prove that
  // no write happened.
  void WriteNewFile(const std::string& path, std::string_view bytes) override {
    ++writes;
    FileAccess::WriteNewFile(path, bytes.substr(0, bytes.size() / 2));
    throw EFileError("Cannot write the file \"" + path + "\": No space left on device");
  }
};

TEST_F(IniFileOnDisk, AMissingFileIsCreatedByTheFirstUpdateAndWrittenOnlyWhenChanged) {
  {
    // The file does not exist yet: reads give the default, and the file is created only when the
    // object writes on update or destruction.
    TBigIniFile ini(path_);
    EXPECT_EQ(ini.ReadString("Common", "Left", "none"), "none");
    ini.WriteInteger("Common", "Left", 10);
    // Writing and then deleting the only key leaves Empty without lines, so it is not saved.
    ini.WriteString("Empty", "k", "v");
    ini.DeleteKey("Empty", "k");
  }  // the destructor writes
  EXPECT_EQ(Contents(path_), "[Common]\r\nLeft=10\r\n\r\n");
  EXPECT_EQ(FilesInFolder(), 1u) << "no temporary file is left behind";

  FullDisk counting;  // fails on any write: none may happen
  {
    TBigIniFile ini(path_, counting);
    EXPECT_EQ(ini.ReadInteger("COMMON", "left", 0), 10);
    // Writing the value already stored leaves the file unmodified, so neither UpdateFile nor the
    // destructor reaches the failing writer.
    ini.WriteInteger("Common", "Left", 10);
    ini.UpdateFile();
  }
  EXPECT_EQ(counting.writes, 0);
}

TEST_F(IniFileOnDisk, AFailedWriteKeepsTheOldFileAndReportsTheError) {
  // The stored value holds %0D%0A as plain text; the file is written byte for byte so the later
  // comparison is exact.
  const std::string old_text = "[Common]\r\nTasks=a%0D%0Ab\r\n\r\n";
  Store(path_, old_text);
  FullDisk full;
  TBigIniFile ini(path_, full);
  // A 100,000-byte value makes the half write clearly incomplete.
  ini.WriteString("Common", "Tasks", std::string(100'000, 'x'));
  EXPECT_THROW(ini.UpdateFile(), EFileError);
  EXPECT_EQ(full.writes, 1);
  EXPECT_EQ(Contents(path_), old_text) << "the old file survives";
  EXPECT_EQ(FilesInFolder(), 1u) << "the half-written temporary file is removed";
  EXPECT_TRUE(ini.Modified()) << "the changes are still waiting to be written";

  // A move that fails after a complete temporary file also keeps the old one.
  class MoveFails : public FileAccess {
   protected:
    void MoveOver(const std::string&, const std::string& to) override {
      throw EFileError("Cannot replace the file \"" + to + "\": Access denied");
    }
  } move_fails;
  // The first object's failure left the old file in place, so the second starts from it.
  TBigIniFile second(path_, move_fails);
  second.WriteString("Common", "Left", "1");
  EXPECT_THROW(second.UpdateFile(), EFileError);
  EXPECT_EQ(Contents(path_), old_text);
  // The complete temporary file must be removed when the move fails, leaving only the settings
  // file.
  EXPECT_EQ(FilesInFolder(), 1u);
}

// A host's settings file with the module's section among the host's: a
// header, a repeated section, comments.
constexpr const char* kHostFile =
    "; Settings of the host, written by the host\r\n"
    "; Version=3\r\n"
    "\r\n"
    "[Host]\r\n"
    "Window=10,20,300,400\r\n"
    "\r\n"
    "[Dup]\r\n"
    "a=1\r\n"
    "b=2\r\n"
    "\r\n"
    "[Zorvane]\r\n"
    "Left=10\r\n"
    "; the tasks, one encoded text\r\n"
    "Tasks=a%0D%0Ab\r\n"
    "\r\n"
    "[dup]\r\n"
    "a=host's second\r\n"
    "c=3\r\n"
    "\r\n"
    "[Tail]\r\n"
    "z=9\r\n"
    "\r\n";

// Counts the files written.
class CountingAccess : public FileAccess {
 public:
  int writes = 0;

 protected:
  // Passes the bytes on unchanged and counts each call, one per file written.
  void WriteNewFile(const std::string& path, std::string_view bytes) override {
    ++writes;
    FileAccess::WriteNewFile(path, bytes);
  }
};

TEST_F(IniFileOnDisk, AHostsFileKeepsEveryLineThatTheModuleDoesNotChange) {
  Store(path_, kHostFile);
  CountingAccess counting;
  {
    TBigIniFile ini(path_, counting);
    // These reads go to the module's section and to the first [Dup]; c lives only in the later
    // [dup], which stays hidden.
    EXPECT_EQ(ini.ReadInteger("zorvane", "left", 0), 10);
    EXPECT_EQ(ini.ReadString("DUP", "a", ""), "1");
    EXPECT_FALSE(ini.ValueExists("Dup", "c"));
    EXPECT_FALSE(ini.Modified());
  }
  EXPECT_EQ(counting.writes, 0) << "opening and closing does not write";
  EXPECT_EQ(Contents(path_), kHostFile);

  {
    TBigIniFile ini(path_, counting);
    ini.WriteInteger("Zorvane", "Left", 11);
    ini.UpdateFile();
  }
  EXPECT_EQ(counting.writes, 1);
  std::string expected = kHostFile;
  // Replacing the seven characters of "Left=10" with "Left=11" is the only expected difference,
  // since this file already uses CR LF and an empty line after each section.
  expected.replace(expected.find("Left=10"), 7, "Left=11");
  EXPECT_EQ(Contents(path_), expected) << "a file in the engine's own layout changes by the one line";

  // Another layout (LF, no empty lines, an empty section) keeps every line
  // too, in the engine's layout.
  Store(path_, "; header\n[Host]\nWindow=1\n[Empty]\n[Dup]\na=1\n[Zorvane]\nLeft=10\n[dup]\na=2\n");
  {
    TBigIniFile ini(path_, counting);
    ini.WriteInteger("Zorvane", "Left", 11);
  }
  EXPECT_EQ(Contents(path_),
            "; header\r\n\r\n[Host]\r\nWindow=1\r\n\r\n[Dup]\r\na=1\r\n\r\n[Zorvane]\r\nLeft=11\r\n\r\n"
            "[dup]\r\na=2\r\n\r\n");
}

TEST_F(IniFileOnDisk, TheTemporaryFileIsCreatedOnlyUnderAFreeName) {
  // Another program takes the first name chosen between its choice and the
  // creation: its file is left as it is and another name is used.
  class Intruder : public FileAccess {
   public:
    std::vector<std::string> names;

   protected:
    // The first path offered is taken by another file just before creation; the engine must pick a
    // fresh name rather than overwrite it.
    bool CreateNewFile(const std::string& path, sys::FileHandle& file) override {
      names.push_back(path);
      if (names.size() == 1) IniFileOnDisk::Store(path, "not yours\r\n");
      return FileAccess::CreateNewFile(path, file);
    }
  } intruder;
  Store(path_, "[S]\r\nk=old\r\n");
  {
    TBigIniFile ini(path_, intruder);
    ini.WriteString("S", "k", "new");
    ini.UpdateFile();
  }
  ASSERT_EQ(intruder.names.size(), 2u);
  EXPECT_NE(intruder.names[0], intruder.names[1]);
  EXPECT_EQ(Contents(intruder.names[0]), "not yours\r\n");
  EXPECT_EQ(Contents(path_), "[S]\r\nk=new\r\n\r\n");
  // The settings file plus the other program's file; the engine's own temporary file is gone after
  // the move.
  EXPECT_EQ(FilesInFolder(), 2u);

  // Every name taken: the write fails, and no file of anybody else's is
  // removed or written.
  class AllTaken : public FileAccess {
   public:
    int removals = 0;

   protected:
    // Reporting every name as taken makes the engine give up; it created nothing, so it must
    // remove nothing.
    bool CreateNewFile(const std::string&, sys::FileHandle&) override { return false; }
    void RemoveFile(const std::string& path) noexcept override {
      ++removals;
      FileAccess::RemoveFile(path);
    }
  } all_taken;
  TBigIniFile ini(path_, all_taken);
  ini.WriteString("S", "k", "newer");
  EXPECT_THROW(ini.UpdateFile(), EFileError);
  EXPECT_EQ(all_taken.removals, 0);
  EXPECT_EQ(Contents(path_), "[S]\r\nk=new\r\n\r\n");
  ini.LoadFromBytes("");  // nothing left to write when freed
}

TEST_F(IniFileOnDisk, AFailedFlushToDiskKeepsTheOldFile) {
  const std::string old_text = "[Common]\r\nLeft=1\r\n\r\n";
  Store(path_, old_text);
  // FlushToDisk fails after the temporary file is fully written; MoveOver counts calls to show the
  // engine never moves an unflushed file over the old one.
  class FlushFails : public FileAccess {
   public:
    int moves = 0;

   protected:
    void FlushToDisk(sys::FileHandle, const std::string& path) override {
      throw EFileError("Cannot write the file \"" + path + "\": Input/output error");
    }
    void MoveOver(const std::string& from, const std::string& to) override {
      ++moves;
      FileAccess::MoveOver(from, to);
    }
  } flush_fails;
  TBigIniFile ini(path_, flush_fails);
  ini.WriteString("Common", "Left", "2");
  EXPECT_THROW(ini.UpdateFile(), EFileError);
  EXPECT_EQ(flush_fails.moves, 0);
  EXPECT_EQ(Contents(path_), old_text);
  EXPECT_EQ(FilesInFolder(), 1u) << "the temporary file is closed and removed";
  EXPECT_TRUE(ini.Modified());
  ini.LoadFromBytes("");
}

TEST_F(IniFileOnDisk, RealFileSystemErrorsReachTheCaller) {
  // A folder that does not exist: the temporary file cannot be created.
  TBigIniFile ini((folder_ / "missing" / "x.ini").string());
  ini.WriteString("S", "k", "v");
  EXPECT_TRUE(test::Raises<EFileError>([&] { ini.UpdateFile(); }, "x.ini", test::MessageIs::kContaining));
  // A folder where the file should be cannot be read as one.
  EXPECT_THROW(TBigIniFile{folder_.string()}, EFileError);
}

}  // namespace
}  // namespace zv
