#include "plugin/custom_commands.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(CustomCommands, ParsesLinesByTheFieldRules) {
  const struct {
    const char* text;
    std::size_t count;
    const char* expected_text;  // the list's text afterwards
  } cases[] = {
      {"", 0, ""},
      {"\r\n\r\n\n", 0, ""},
      {"a|b|c|1|0\r\n", 1, "a|b|c|1|0\r\n"},
      {"a|b|c|1|0", 1, "a|b|c|1|0\r\n"},                 // no final break
      {"a|b|c|yes|true", 1, "a|b|c|0|0\r\n"},            // only "1" is true
      {"a|b|c|1|", 0, ""},                               // empty fifth field dropped: four fields
      {"a|b|c|1||", 1, "a|b|c|1|0\r\n"},                 // only the last empty field goes
      {"a|b|c|1|1|extra|more", 1, "a|b|c|1|1\r\n"},      // fields after the fifth ignored
      {"a|b", 0, ""},
      {"|||1|1", 1, "|||1|1\r\n"},                       // empty texts count as fields
      {"x|y|z|0|1\ra|b|c|1|0\nq|r|s|1|1", 3, "x|y|z|0|1\r\na|b|c|1|0\r\nq|r|s|1|1\r\n"},
      {"short\r\na|b|c|1|0", 1, "a|b|c|1|0\r\n"},        // a bad line is skipped, reading goes on
  };
  for (const auto& c : cases) {
    TqelPluginCustomCmdList list;
    list.AddCommandsText(c.text);
    EXPECT_EQ(list.Count(), c.count) << c.text;
    EXPECT_EQ(list.CommandsText(), c.expected_text) << c.text;
  }
}

TEST(CustomCommands, KeepsFieldsAndAppendsOnEveryCall) {
  TqelPluginCustomCmdList list;
  EXPECT_EQ(list.CommandsText(), "");
  const TqelPluginCustomCmd added = list.AddCommand("Menu", "Item", "", true, false);
  EXPECT_EQ(added.Text1, "Menu");

  const char* text = "a|b|c|1|0\r\nd||f|0|1\r\n";
  list.AddCommandsText(text);
  list.AddCommandsText(text);
  EXPECT_EQ(list.Count(), 5u);
  EXPECT_EQ(list.CommandsText(), std::string("Menu|Item||1|0\r\n") + text + text);

  const auto commands = list.Commands();
  EXPECT_EQ(commands[2].Text1, "d");
  EXPECT_EQ(commands[2].Text2, "");
  EXPECT_FALSE(commands[2].Flag1);
  EXPECT_TRUE(commands[2].Flag2);
}

TEST(CustomCommands, AFieldHoldingABarSplitsOnReading) {
  TqelPluginCustomCmdList list;
  list.AddCommand("a|b", "c", "d", true, true);
  TqelPluginCustomCmdList read;
  read.AddCommandsText(list.CommandsText());
  ASSERT_EQ(read.Count(), 1u);
  const auto command = read.Commands()[0];
  EXPECT_EQ(command.Text1, "a");
  EXPECT_EQ(command.Text2, "b");
  EXPECT_EQ(command.Text3, "c");
  EXPECT_FALSE(command.Flag1);  // "d"
  EXPECT_TRUE(command.Flag2);
}

}  // namespace
}  // namespace zv
