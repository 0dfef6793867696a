/*
 * Turns form description text into a FormObject tree, and builds and reads the FormValue items
 * that tree holds. The Lexer keeps exactly one token of lookahead and tracks the line number. The
 * Parser reads by recursive descent: ParseObject reads a header and a body, ParseProperty reads a
 * name and '=', and ParseValue reads one value of any kind. Each parse step starts at the token
 * the Lexer currently peeks. Every error goes through ThrowFormError with the line of the
 * offending token. ParseForm builds a fresh Parser for each call, so no state is shared between
 * calls.
 */
#include "component/form_text.h"

#include <charconv>
#include <cmath>

#include "base/codepage.h"
#include "base/text.h"

namespace zv {

void ThrowFormError(int line, const std::string& message) {
  throw EFormError("Line " + std::to_string(line) + ": " + message);
}

// Each factory sets only the kind, the one field that kind uses, and the line. Every other field
// keeps its default, so a reader must check kind before trusting any field.
FormValue FormValue::Integer(std::int64_t value, int line) {
  FormValue v;
  v.kind = Kind::kInteger;
  v.integer = value;
  v.line = line;
  return v;
}

FormValue FormValue::Float(double value, int line) {
  FormValue v;
  v.kind = Kind::kFloat;
  v.number = value;
  v.line = line;
  return v;
}

FormValue FormValue::String(std::string value, int line) {
  FormValue v;
  v.kind = Kind::kString;
  v.text = std::move(value);
  v.line = line;
  return v;
}

FormValue FormValue::Identifier(std::string value, int line) {
  FormValue v;
  v.kind = Kind::kIdentifier;
  v.text = std::move(value);
  v.line = line;
  return v;
}

FormValue FormValue::Set(std::vector<std::string> names, int line) {
  FormValue v;
  v.kind = Kind::kSet;
  v.names = std::move(names);
  v.line = line;
  return v;
}

FormValue FormValue::List(std::vector<FormValue> values, int line) {
  FormValue v;
  v.kind = Kind::kList;
  v.list = std::move(values);
  v.line = line;
  return v;
}

// Every element gets the list's own line. An error that AsStrings raises for one element therefore
// names the same line as the list.
FormValue FormValue::StringList(const std::vector<std::string>& lines, int line) {
  std::vector<FormValue> values;
  values.reserve(lines.size());
  for (const std::string& text : lines) values.push_back(String(text, line));
  return List(std::move(values), line);
}

// There is no conversion between kinds: a parsed 4.0 is kFloat and raises here. An identifier such
// as True raises as well.
std::int64_t FormValue::AsInteger() const {
  if (kind != Kind::kInteger) ThrowFormError(line, "Integer value expected");
  return integer;
}

const std::string& FormValue::AsString() const {
  if (kind != Kind::kString) ThrowFormError(line, "Text value expected");
  return text;
}

// The kind check covers only the outer value. Each element then goes through AsString, so a
// non-text element raises with that element's own line. In a parsed list, that is the line where
// the element's token started.
std::vector<std::string> FormValue::AsStrings() const {
  if (kind != Kind::kList) ThrowFormError(line, "List of texts expected");
  std::vector<std::string> lines;
  lines.reserve(list.size());
  for (const FormValue& value : list) lines.push_back(value.AsString());
  return lines;
}

namespace {

// kEnd is both the default kind and the token the Lexer reports at end of text.
enum class Tok { kEnd, kIdent, kInteger, kFloat, kString, kSymbol };

// Only the field that matches kind is filled in. line is the line where the token starts, taken
// after spaces and line ends are skipped.
struct Token {
  Tok kind = Tok::kEnd;
  int line = 1;
  std::string text;  // Ident, String
  std::int64_t integer = 0;
  double number = 0;
  char symbol = 0;
};

// Only ASCII letters and '_' can start an identifier. Bytes above 127 therefore fall through to
// the invalid-character error.
bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// The constructor reads the first token at once, so Peek is valid right after construction. A bad
// first character throws from the constructor.
class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) { Advance(); }

  const Token& Peek() const { return token_; }
  // The current token is moved out before the next one is scanned. An error in the following token
  // therefore throws from this call.
  Token Take() {
    Token token = std::move(token_);
    Advance();
    return token;
  }

 private:
  // Dots are allowed inside identifiers, so "MessagesArray.Strings" is one kIdent token. Once the
  // text is used up, every further Advance leaves a kEnd token.
  void Advance() {
    SkipSpace();
    token_ = Token{};
    token_.line = line_;
    if (pos_ >= text_.size()) return;
    const char c = text_[pos_];
    if (IsIdentStart(c)) {
      const std::size_t start = pos_;
      while (pos_ < text_.size() && (IsIdentStart(text_[pos_]) || IsDigit(text_[pos_]) || text_[pos_] == '.')) ++pos_;
      token_.kind = Tok::kIdent;
      token_.text = std::string(text_.substr(start, pos_ - start));
    } else if (IsDigit(c) || c == '$' || (c == '-' && pos_ + 1 < text_.size() && (IsDigit(text_[pos_ + 1]) || text_[pos_ + 1] == '$'))) {
      // A '-' reaches here only when a digit or '$' follows it. '-' is not in the symbol set, so a
      // lone '-' ends in the invalid-character error.
      ReadNumber();
    } else if (c == '\'' || c == '#') {
      ReadString();
    } else if (std::string_view("=:[](){}<>,+").find(c) != std::string_view::npos) {
      token_.kind = Tok::kSymbol;
      token_.symbol = c;
      ++pos_;
    } else {
      // The message gives the byte as an unsigned number: for example ';' gives "#59".
      ThrowFormError(line_, "Invalid character #" + std::to_string(static_cast<unsigned char>(c)));
    }
  }

  // CR, LF and CR LF each count as one line. There is no comment syntax: any character other than
  // space, tab or a line end stops the skip.
  void SkipSpace() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '\r') {
        ++line_;
        ++pos_;
        if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
      } else if (c == '\n') {
        ++line_;
        ++pos_;
      } else if (c == ' ' || c == '\t') {
        ++pos_;
      } else {
        break;
      }
    }
  }

  // start includes the '-', so error messages and the decimal conversion see the sign.
  void ReadNumber() {
    const std::size_t start = pos_;
    const bool negative = text_[pos_] == '-';
    if (negative) ++pos_;
    // Hex digits stop at the first non-hex character. "$1G" yields 1, and 'G' then starts an
    // identifier token.
    if (text_[pos_] == '$') {
      ++pos_;
      const std::size_t digits = pos_;
      while (pos_ < text_.size() && IsHexDigit(text_[pos_])) ++pos_;
      std::uint64_t value = 0;
      const auto result = std::from_chars(text_.data() + digits, text_.data() + pos_, value, 16);
      // pos_ == digits catches a bare "$". A value wider than 16 hex digits fails from_chars as
      // out of range.
      if (pos_ == digits || result.ec != std::errc() || result.ptr != text_.data() + pos_) {
        ThrowFormError(line_, "Invalid number " + std::string(text_.substr(start, pos_ - start)));
      }
      token_.kind = Tok::kInteger;
      // Hexadecimal takes the full 64 bits; a sign negates the pattern.
      token_.integer = static_cast<std::int64_t>(negative ? 0 - value : value);
      return;
    }
    bool is_float = false;
    while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
    // A '.' must be followed by at least one digit: "4." raises.
    if (pos_ < text_.size() && text_[pos_] == '.') {
      is_float = true;
      ++pos_;
      const std::size_t fraction = pos_;
      while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
      if (pos_ == fraction) ThrowFormError(line_, "Invalid number " + std::string(text_.substr(start, pos_ - start)));
    }
    // The exponent needs at least one digit after an optional sign: "1e" and "1e+" raise.
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      is_float = true;
      ++pos_;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      const std::size_t exponent = pos_;
      while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
      if (pos_ == exponent) ThrowFormError(line_, "Invalid number " + std::string(text_.substr(start, pos_ - start)));
    }
    const char* first = text_.data() + start;
    const char* last = text_.data() + pos_;
    if (is_float) {
      double value = 0;
      const auto result = std::from_chars(first, last, value);
      // Decimal text that is too large, such as 1e999, fails here, so a kFloat token always holds
      // a finite value.
      if (result.ec != std::errc() || result.ptr != last || !std::isfinite(value)) {
        ThrowFormError(line_, "Invalid number " + std::string(first, last));
      }
      token_.kind = Tok::kFloat;
      token_.number = value;
    } else {
      std::int64_t value = 0;
      // The range includes any leading '-'. "-9223372036854775808" is accepted, while
      // "9223372036854775808" overflows and raises.
      const auto result = std::from_chars(first, last, value, 10);
      if (result.ec != std::errc() || result.ptr != last) {
        ThrowFormError(line_, "Invalid number " + std::string(first, last));
      }
      token_.kind = Tok::kInteger;
      token_.integer = value;
    }
  }

  // Quoted parts and #codes, written next to each other: 'a'#13#10'b'.
  void ReadString() {
    // Text builds up as 8-bit bytes until a code above 255 appears. At that point all text so far
    // is converted to UTF-16 and kept there. At the end it is converted back to 8-bit.
    std::string bytes;
    std::u16string wide;  // used once a code above 255 appears
    bool is_wide = false;
    // A code of 0..255 is stored as that raw byte, with no code-page conversion. For example,
    // 'a'#8364 turns "a" into UTF-16, appends 8364, and finally converts the whole text back to
    // 8-bit.
    const auto append_code = [&](std::uint32_t code) {
      if (code > 255 && !is_wide) {
        wide = AnsiToUtf16(bytes);
        is_wide = true;
      }
      if (is_wide) {
        wide.push_back(static_cast<char16_t>(code));
      } else {
        bytes.push_back(static_cast<char>(code));
      }
    };
    const auto append_text = [&](std::string_view text) {
      if (is_wide) {
        wide += AnsiToUtf16(text);
      } else {
        bytes += text;
      }
    };
    // Parts join only when they touch directly. A space ends the token, so in a list 'a' 'b'
    // becomes two elements.
    while (pos_ < text_.size() && (text_[pos_] == '\'' || text_[pos_] == '#')) {
      if (text_[pos_] == '\'') {
        ++pos_;
        std::string part;
        while (true) {
          // A quoted part cannot cross a line end; reaching CR, LF or the end of text first
          // raises.
          if (pos_ >= text_.size() || text_[pos_] == '\r' || text_[pos_] == '\n') {
            ThrowFormError(line_, "Unterminated string");
          }
          if (text_[pos_] == '\'') {
            // A doubled quote inside a quoted part stands for one quote: 'It''s' reads as It's.
            if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
              part.push_back('\'');
              pos_ += 2;
              continue;
            }
            ++pos_;
            break;
          }
          part.push_back(text_[pos_++]);
        }
        append_text(part);
      } else {
        ++pos_;
        const bool hex = pos_ < text_.size() && text_[pos_] == '$';
        if (hex) ++pos_;
        const std::size_t digits = pos_;
        while (pos_ < text_.size() && (hex ? IsHexDigit(text_[pos_]) : IsDigit(text_[pos_]))) ++pos_;
        std::uint32_t code = 0;
        const auto result = std::from_chars(text_.data() + digits, text_.data() + pos_, code, hex ? 16 : 10);
        // pos_ == digits catches a bare "#" or "#$". A code above 0xFFFF raises, and so does a
        // number too large for 32 bits.
        if (pos_ == digits || result.ec != std::errc() || code > 0xFFFF) {
          ThrowFormError(line_, "Invalid character code");
        }
        append_code(code);
      }
    }
    token_.kind = Tok::kString;
    // The token text is always 8-bit, whichever path built it.
    token_.text = is_wide ? Utf16ToAnsi(wide) : std::move(bytes);
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  int line_ = 1;
  Token token_;
};

bool IsKeyword(const Token& token, std::string_view word) {
  // Only identifier tokens can be keywords, so the text token 'end' never closes an object.
  return token.kind == Tok::kIdent && SameText(token.text, word);
}

bool IsSymbol(const Token& token, char symbol) { return token.kind == Tok::kSymbol && token.symbol == symbol; }

// Produces the wording for "expected but ... found" messages. Identifiers and symbols are quoted,
// integers are shown by value, and floats and texts only by their kind.
std::string Describe(const Token& token) {
  switch (token.kind) {
    case Tok::kEnd:
      return "end of text";
    case Tok::kIdent:
      return "'" + token.text + "'";
    case Tok::kInteger:
      return std::to_string(token.integer);
    case Tok::kFloat:
      return "number";
    case Tok::kString:
      return "text";
    case Tok::kSymbol:
      return std::string("'") + token.symbol + "'";
  }
  return "token";
}

// Reads tokens only through Peek and Take. Each Parse function is entered with its first token
// still unread.
class Parser {
 public:
  explicit Parser(std::string_view text) : lexer_(text) {}

  // A text must hold exactly one top-level object; any token after its final 'end' raises.
  FormObject ParseRoot() {
    FormObject root = ParseObject(0);
    if (lexer_.Peek().kind != Tok::kEnd) Fail("end of text expected but " + Describe(lexer_.Peek()) + " found");
    return root;
  }

 private:
  // Uses the line of the token not yet taken, which is the token that failed to match.
  [[noreturn]] void Fail(const std::string& message) { ThrowFormError(lexer_.Peek().line, message); }

  void Expect(char symbol) {
    if (!IsSymbol(lexer_.Peek(), symbol)) {
      Fail(std::string("'") + symbol + "' expected but " + Describe(lexer_.Peek()) + " found");
    }
    lexer_.Take();
  }

  std::string ExpectIdent(const char* what) {
    if (lexer_.Peek().kind != Tok::kIdent) Fail(std::string(what) + " expected but " + Describe(lexer_.Peek()) + " found");
    return lexer_.Take().text;
  }

  // depth grows by one for each nested object, property value and list element. Object nesting and
  // value nesting therefore share the same limit: the root is 0, and 65 raises.
  void CheckDepth(int depth) {
    if (depth > kMaxFormDepth) Fail("Nesting too deep");
  }

  static bool IsObjectStart(const Token& token) {
    return IsKeyword(token, "object") || IsKeyword(token, "inherited") || IsKeyword(token, "inline");
  }

  // An optional "[index]" after a header; the index is not used.
  void SkipIndex() {
    if (!IsSymbol(lexer_.Peek(), '[')) return;
    lexer_.Take();
    // The lexer reads "-1" as an integer, so a negative index is accepted.
    if (lexer_.Peek().kind != Tok::kInteger) Fail("Integer expected");
    lexer_.Take();
    Expect(']');
  }

  FormObject ParseObject(int depth) {
    CheckDepth(depth);
    // start refers into the lexer, and it is read only before the Take below replaces it.
    const Token& start = lexer_.Peek();
    FormObject object;
    object.line = start.line;
    if (IsKeyword(start, "object")) {
      object.kind = FormObject::Kind::kObject;
    } else if (IsKeyword(start, "inherited")) {
      object.kind = FormObject::Kind::kInherited;
    } else if (IsKeyword(start, "inline")) {
      object.kind = FormObject::Kind::kInline;
    } else {
      Fail("'object' expected but " + Describe(start) + " found");
    }
    lexer_.Take();
    std::string first = ExpectIdent("Name");
    // With one identifier, the header is "object TClass": the identifier is the class and the name
    // stays empty. With a colon, the first identifier is the name.
    if (IsSymbol(lexer_.Peek(), ':')) {
      lexer_.Take();
      object.name = std::move(first);
      object.class_name = ExpectIdent("Class name");
    } else {
      object.class_name = std::move(first);
    }
    SkipIndex();
    // Properties and child objects may come in any order. They are stored in separate vectors, so
    // their order relative to each other is not kept.
    while (true) {
      const Token& token = lexer_.Peek();
      // 'end' is checked first, so no property can be named end.
      if (IsKeyword(token, "end")) {
        lexer_.Take();
        break;
      }
      if (IsObjectStart(token)) {
        object.children.push_back(ParseObject(depth + 1));
      } else if (token.kind == Tok::kIdent) {
        object.properties.push_back(ParseProperty(depth + 1));
      } else if (token.kind == Tok::kEnd) {
        Fail("'end' expected for object " + (object.name.empty() ? object.class_name : object.name) + " of line " +
             std::to_string(object.line));
      } else {
        Fail("Property name expected but " + Describe(token) + " found");
      }
    }
    return object;
  }

  // Called only when the peeked token is an identifier, so the Take always yields a name, possibly
  // a dotted one.
  FormProperty ParseProperty(int depth) {
    FormProperty property;
    property.line = lexer_.Peek().line;
    property.name = lexer_.Take().text;
    Expect('=');
    property.value = ParseValue(depth);
    return property;
  }

  FormValue ParseValue(int depth) {
    CheckDepth(depth);
    // The first token is taken before dispatching, so each case works with the token after it.
    Token token = lexer_.Take();
    const int line = token.line;
    switch (token.kind) {
      case Tok::kIdent:
        // True, False, nil, enumeration names, handlers and references all stay plain identifiers;
        // telling them apart is left to whoever reads the FormObject.
        return FormValue::Identifier(std::move(token.text), line);
      case Tok::kInteger:
        return FormValue::Integer(token.integer, line);
      case Tok::kFloat:
        return FormValue::Float(token.number, line);
      case Tok::kString: {
        std::string text = std::move(token.text);
        // 'long text ' +
        //   'continued'
        while (IsSymbol(lexer_.Peek(), '+')) {
          lexer_.Take();
          if (lexer_.Peek().kind != Tok::kString) Fail("Text expected after '+'");
          text += lexer_.Take().text;
        }
        return FormValue::String(std::move(text), line);
      }
      // Symbols go on to the second switch. Every other kind has already returned or thrown by
      // this point.
      case Tok::kSymbol:
        break;
      case Tok::kEnd:
        ThrowFormError(line, "Property value expected but end of text found");
    }
    switch (token.symbol) {
      // "[]" gives an empty set. Elements must be identifiers, so "[a,]" raises at the missing
      // element.
      case '[': {
        std::vector<std::string> names;
        if (!IsSymbol(lexer_.Peek(), ']')) {
          while (true) {
            names.push_back(ExpectIdent("Set element"));
            if (!IsSymbol(lexer_.Peek(), ',')) break;
            lexer_.Take();
          }
        }
        Expect(']');
        return FormValue::Set(std::move(names), line);
      }
      // Elements are any values, with no separators between them; a ',' raises as an unexpected
      // value. The list keeps the line of its '('.
      case '(': {
        std::vector<FormValue> values;
        while (!IsSymbol(lexer_.Peek(), ')')) {
          if (lexer_.Peek().kind == Tok::kEnd) Fail("')' expected for the list of line " + std::to_string(line));
          values.push_back(ParseValue(depth + 1));
        }
        lexer_.Take();
        return FormValue::List(std::move(values), line);
      }
      // Each item is "item", an optional index, properties, then "end". Items can hold only
      // properties, never nested objects.
      case '<': {
        FormValue value;
        value.kind = FormValue::Kind::kCollection;
        value.line = line;
        while (!IsSymbol(lexer_.Peek(), '>')) {
          if (!IsKeyword(lexer_.Peek(), "item")) Fail("'item' expected but " + Describe(lexer_.Peek()) + " found");
          FormItem item;
          item.line = lexer_.Take().line;
          SkipIndex();
          while (!IsKeyword(lexer_.Peek(), "end")) {
            if (lexer_.Peek().kind != Tok::kIdent) {
              Fail("'end' expected for the item of line " + std::to_string(item.line) + " but " +
                   Describe(lexer_.Peek()) + " found");
            }
            item.properties.push_back(ParseProperty(depth + 1));
          }
          lexer_.Take();
          value.items.push_back(std::move(item));
        }
        lexer_.Take();
        return value;
      }
      default:
        ThrowFormError(line, "Property value expected but " + Describe(token) + " found");
    }
  }

  Lexer lexer_;
};

}  // namespace

// A new Parser per call means parsing one text never affects another.
FormObject ParseForm(std::string_view text) { return Parser(text).ParseRoot(); }

}  // namespace zv
