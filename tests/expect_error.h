#pragma once
// Checks that a call raises the error it should: the exception's class and
// its message. The check fails when the call raises nothing, raises another
// class of exception (its message is shown) or raises the class with
// another message.
//
//   EXPECT_TRUE(test::Raises<EConvertError>([] { StrToInt("1x"); }, "'1x' is not a valid integer value"));
//   EXPECT_TRUE(test::Raises<EFormError>([&] { ReadForm(form, text); }, "Line 3: ", test::MessageIs::kStartingWith));

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <string_view>

namespace zv::test {

enum class MessageIs { kEqualTo, kStartingWith, kContaining };

inline bool MessageMatches(std::string_view message, std::string_view expected, MessageIs match) {
  switch (match) {
    case MessageIs::kEqualTo:
      return message == expected;
    case MessageIs::kStartingWith:
      return message.starts_with(expected);
    case MessageIs::kContaining:
      return message.find(expected) != std::string_view::npos;
  }
  return false;
}

template <typename E, typename Action>
::testing::AssertionResult Raises(Action&& action, std::string_view expected, MessageIs match = MessageIs::kEqualTo) {
  static constexpr const char* kMatchNames[] = {"", "starting with ", "containing "};
  const char* match_name = kMatchNames[static_cast<int>(match)];
  // Nested so that E may itself be std::exception.
  try {
    try {
      action();
    } catch (const E& e) {
      if (MessageMatches(e.what(), expected, match)) return ::testing::AssertionSuccess();
      return ::testing::AssertionFailure()
             << "raised \"" << e.what() << "\", expected a message " << match_name << "\"" << expected << "\"";
    }
  } catch (const std::exception& e) {
    return ::testing::AssertionFailure() << "raised an exception of another class: \"" << e.what()
                                         << "\", expected one with a message " << match_name << "\"" << expected
                                         << "\"";
  }
  return ::testing::AssertionFailure() << "raised nothing, expected an exception with a message " << match_name << "\""
                                       << expected << "\"";
}

}  // namespace zv::test
