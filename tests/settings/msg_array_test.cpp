/*
 * Checks TMsgArray, a table whose lines hold "||"-separated fields, with a message ID in field 0
 * and its text in field 1. The fixture loads five entries and an empty last line. The tests look
 * texts up by ID, format them with arguments, and read the per-field lists derived from the lines
 * and write through them. They also add, delete and clear lines, and lookups and derived lists
 * must follow every such change.
 */
#include "settings/msg_array.h"

#include <gtest/gtest.h>

#include <string>

#include "../expect_error.h"
#include "base/errors.h"
#include "component/properties.h"

namespace zv {
namespace {

class MsgArrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Field 4 is "D" in the first three lines. The MsgBreak line fills fields 2 to 9 and carries
    // %0d/%0A escapes in mixed case. The closing "\r\n\r\n" makes an empty sixth line.
    table_.MessagesArray().SetText(
        "MsgExecTask||Executing task||||||D||||||||\r\n"
        "MsgInvArg||Invalid argument ||||||D||||||||\r\n"
        "MsgInvTask||Unable to add task #%d||||||D||||||||\r\n"
        "idOPEN||Open data source\r\n"
        "MsgBreak||First%0d%0ASecond%0Dthird%0aend||Cap||x||Y||5||6||7||8||9\r\n"
        "\r\n");
  }

  TMsgArray table_;
};

TEST_F(MsgArrayTest, LooksUpTextsByIdWithoutRegardToCase) {
  EXPECT_EQ(table_.GetText("msgexectask"), "Executing task");
  // The ID is trimmed before the case-insensitive match, and the text is trimmed before it is
  // returned.
  EXPECT_EQ(table_.GetText("  MsgInvArg "), "Invalid argument") << "the trailing space is trimmed";
  EXPECT_EQ(table_.GetText("MsgBreak"), "First\r\nSecond\rthird\nend");
  // IndexOfID gives the zero-based line, here the fourth, and -1 for an unknown ID.
  EXPECT_EQ(table_.IndexOfID("IDOPEN"), 3);
  EXPECT_EQ(table_.IndexOfID("idClose"), -1);
  EXPECT_EQ(table_.GetField(2, "MsgBreak"), "Cap");
  EXPECT_EQ(table_.GetField(8, "MsgBreak"), "8") << "field 8 is read when present";
  EXPECT_EQ(table_.GetField(5, "idOPEN"), "") << "missing fields are empty";
  // Given a fallback and true, a missing ID yields the fallback instead of the error that GetText
  // raises on the next line.
  EXPECT_EQ(table_.GetField(1, "idCLOSE", "Close", true), "Close");
  EXPECT_TRUE(test::Raises<EMsgArrayError>([&] { table_.GetText("idCLOSE"); }, "Invalid message ID [idCLOSE]"));
}

TEST_F(MsgArrayTest, FormatTextFormatsOnlyWithArguments) {
  EXPECT_EQ(table_.FormatText("MsgInvTask", {3}), "Unable to add task #3");
  EXPECT_EQ(table_.FormatText("MsgInvTask"), "Unable to add task #%d") << "no arguments: the text as it is";
  // Unlike GetText, FormatText reports a failed lookup by its index, -1, and not by the ID.
  EXPECT_TRUE(test::Raises<EMsgArrayError>([&] { table_.FormatText("Missing", {1}); }, "Invalid message index [-1]"));
  EXPECT_THROW(table_.FormatText("MsgInvTask", {"text"}), EConvertError) << "format and argument do not match";
}

TEST_F(MsgArrayTest, DerivedListsFollowTheEntriesAndTheEntriesFollowThem) {
  // The empty last line counts as an entry, so there are six.
  ASSERT_EQ(table_.MessagesText().Count(), 6u);
  EXPECT_EQ(table_.MessagesText()[1], "Invalid argument ");
  EXPECT_EQ(table_.MessagesCaption()[4], "Cap");
  EXPECT_EQ(table_.DontShowAgainText()[4], "Y");
  EXPECT_EQ(table_.DontShowAgainText()[3], "D") << "an entry with only an ID and a text reads as D";
  EXPECT_EQ(table_.MessagesCaption()[3], "");
  EXPECT_EQ(table_.LastDialogsResult()[4], "7");
  EXPECT_EQ(table_.DontShowAgainText()[5], "D");

  table_.MessagesText().Put(0, "Running task");
  EXPECT_EQ(table_.MessagesArray()[0], "MsgExecTask||Running task||||||D||||||||");
  EXPECT_EQ(table_.MessagesArray()[3], "idOPEN||Open data source||||||D||||||||")
      << "every line is written back as fields 0 to 7";
  EXPECT_EQ(table_.MessagesArray()[4], "MsgBreak||First%0d%0ASecond%0Dthird%0aend||Cap||x||Y||5||6||7||")
      << "fields 3, 5 and 6 kept, field 8 not written back";
  EXPECT_EQ(table_.GetText("MsgExecTask"), "Running task");

  table_.DontShowAgainText().Put(3, "maybe");
  EXPECT_EQ(table_.GetField(4, "idOPEN"), "D");

  // The translator reaches the texts by published name.
  TStringList translated;
  translated.SetText("Task wird ausgef\xFChrt\r\n");
  SetObjectProp(table_, GetPropInfo(table_, "MessagesText"), &translated);
  EXPECT_EQ(table_.GetText("MsgExecTask"), "Task wird ausgef\xFChrt");
  EXPECT_EQ(table_.GetText("MsgInvArg"), "Invalid argument") << "lines beyond the new list keep their text";
}

TEST_F(MsgArrayTest, LaterDuplicatesWinAndTheIndexFollowsChanges) {
  table_.MessagesArray().Add("MSGEXECTASK||Second definition");
  // Two lines match this ID without regard to case, and the later one, index 6, wins. Deleting it
  // brings the first definition back.
  EXPECT_EQ(table_.IndexOfID("MsgExecTask"), 6);
  EXPECT_EQ(table_.GetText("MsgExecTask"), "Second definition");
  table_.MessagesArray().Delete(6);
  EXPECT_EQ(table_.GetText("MsgExecTask"), "Executing task");
  table_.MessagesArray().Clear();
  // Clear empties the lines and, with them, every derived list.
  EXPECT_EQ(table_.IndexOfID("MsgExecTask"), -1);
  EXPECT_EQ(table_.MessagesText().Count(), 0u);
}

TEST(MsgArray, DefaultsAndLineBreakEscapes) {
  TMsgArray table;
  EXPECT_EQ(table.ButtonCaptions().Text(),
            "&Yes\r\n&No\r\nOK\r\nCancel\r\n&Abort\r\n&Retry\r\n&Ignore\r\n&All\r\nN&o to All\r\n"
            "Yes to &All\r\n&Help\r\nUnknown\r\n");
  EXPECT_EQ(table.AgainCheckCaption, "Do not ask me again");
  EXPECT_EQ(table.QuestionCaption, "Question");
  EXPECT_FALSE(table.UseSystemCaptions);
  EXPECT_EQ(table.IndexOfID("x"), -1);
  // Escapes match in either case. A %0D%0A pair becomes CR LF, a lone %0A becomes LF, a lone %0D
  // becomes CR, and an unfinished %0 stays as written.
  EXPECT_EQ(TMsgArray::UnescapeLineBreaks("a%0D%0Ab%0d%0ac%0Ad%0De%0"), "a\r\nb\r\nc\nd\re%0");
  // A %0D followed by another %0D stays a lone CR; only the second one pairs with the %0A.
  EXPECT_EQ(TMsgArray::UnescapeLineBreaks("%0D%0D%0A"), "\r\r\n");
  // ExtractField numbers the pieces from 1, while GetField numbers them from 0. An index past the
  // last piece gives "", and pieces come back trimmed.
  EXPECT_EQ(TMsgArray::ExtractField("a||b", 3), "");
  EXPECT_EQ(TMsgArray::ExtractField(" a ||b", 1), "a");
  EXPECT_EQ(TMsgArray::ExtractField("a||b||", 2), "b");
}

}  // namespace
}  // namespace zv
