/*
 * Converts between the tests' date-time texts and TDateTime values: At parses a text into parts
 * and encodes them, and Text decodes a value and formats it back.
 */
#pragma once
// Date-time texts for the cron tests: "YYYY-MM-DD hh:mm:ss[.zzz]".

#include <cstdio>
#include <string>

#include "base/datetime.h"

namespace zv::cron_test {

inline TDateTime At(const char* text) {
  DateTimeParts p;
  const int read = std::sscanf(text, "%d-%d-%d %d:%d:%d.%d", &p.year, &p.month, &p.day, &p.hour, &p.minute,
                               &p.second, &p.millisecond);
  // A text without a full date yields 0, which Text prints as "0".
  if (read < 3) return 0;
  return EncodeDateTime(p);
}

inline std::string Text(TDateTime value) {
  if (value == 0) return "0";
  const DateTimeParts p = DecodeDateTime(value);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute,
                p.second);
  std::string result = text;
  // Milliseconds are appended unpadded, so 39 ms prints as ".39" rather than ".039", and expected
  // texts must match that form.
  if (p.millisecond != 0) result += "." + std::to_string(p.millisecond);
  return result;
}

}  // namespace zv::cron_test
