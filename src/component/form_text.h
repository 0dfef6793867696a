#pragma once
// Reading and writing the text of form descriptions (form_value.h shows
// the format). Texts are 8-bit; a "#nnn" code above 255 is converted to the
// system's 8-bit code page. Bad text raises EFormError naming the line;
// nesting deeper than kMaxFormDepth is refused.

#include <string>
#include <string_view>

#include "component/form_value.h"

namespace zv {

inline constexpr int kMaxFormDepth = 64;

FormObject ParseForm(std::string_view text);
// Lines end in CR LF; nesting is indented by two spaces.
std::string PrintForm(const FormObject& form);
// A text as the format quotes it: 'It''s'#13#10'ok'.
std::string QuoteFormString(std::string_view text);

}  // namespace zv
