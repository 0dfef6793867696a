/*
 * Tests reading a task file into a TaskList and encoding task lines into the stored value form.
 * Reading skips a UTF-8 byte order mark, blank lines and lines starting with "#" after optional
 * spaces, keeps each task line without its CR LF, and records the line's 1-based position in the
 * file. Encoding must decode back through DecodeValue and TStringList to the same lines.
 */
#include "tasks/task_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "component/string_list.h"
#include "settings/value_codec.h"

namespace zv {
namespace {

TEST(TaskFile, ReadsLinesPastBomCrLfCommentsAndBlanks) {
  const TaskList list = ParseTaskFileText(
      "\xEF\xBB\xBF# sample\r\n\r\nA||SEND||CRON||*;*;*;*;*;*/5||SET +5V 50% a+b\r\n  # indented comment\r\n"
      "B||OPEN||DAILY||08:30;NN;1;1||Line-1");
  EXPECT_EQ(list.lines, (std::vector<std::string>{"A||SEND||CRON||*;*;*;*;*;*/5||SET +5V 50% a+b",
                                                  "B||OPEN||DAILY||08:30;NN;1;1||Line-1"}));
  EXPECT_EQ(list.file_lines, (std::vector<int>{3, 5}));
  EXPECT_FALSE(list.settings_file);
}

TEST(TaskFile, EncodedLinesDecodeToThemselves) {
  const std::vector<std::string> lines = {"A||SEND||CRON||*;*;*;*;*;*/5||SET +5V 50% a+b", "B||SEND||EVENT||X|| two  spaces"};
  const std::string stored = EncodeTaskLines(lines);
  // Plus signs become %2B, "%" becomes "%%" and the line break becomes %0D%0A, while spaces stay
  // as they are.
  EXPECT_NE(stored.find("SET %2B5V 50%% a%2Bb%0D%0A"), std::string::npos) << stored;
  TStringList decoded;
  decoded.SetText(DecodeValue(stored));
  ASSERT_EQ(decoded.Count(), lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(decoded[i], lines[i]);
}

}  // namespace
}  // namespace zv
