#pragma once
// The parsed form of a form description: objects with their properties and
// owned objects, each value with the line it came from (form_text.h reads
// and writes the text).
//
//   object aPlugin: TaPlugin                 an object: name, class
//     Description = 'Zorvane'                text ('' quotes, #13 codes)
//     MinVersion = 4.000000000000000000      float
//     Tag = 9999                             integer (decimal or $hex)
//     IsMultiThreadSupported = True          identifier (enumerations,
//     OnLoad = qelPluginLoad                   handlers, references)
//     ModuleType = [mttEventsHandling]       set
//     MessagesArray.Strings = ( 'a' 'b' )    list; dotted property names
//     Columns = < item Caption = 'x' end >   collection
//     object MsgArray: TMsgArray ... end     owned object
//   end

#include <cstdint>
#include <string>
#include <vector>

#include "base/errors.h"

namespace zv {

// A form description that cannot be read; the message names the line.
class EFormError : public Exception {
 public:
  using Exception::Exception;
};

struct FormProperty;

// One item of a collection value: its properties.
struct FormItem {
  int line = 0;
  std::vector<FormProperty> properties;
};

struct FormValue {
  enum class Kind { kInteger, kFloat, kString, kIdentifier, kSet, kList, kCollection };

  Kind kind = Kind::kIdentifier;
  int line = 0;
  std::int64_t integer = 0;        // Integer
  double number = 0;               // Float
  std::string text;                // String, Identifier
  std::vector<std::string> names;  // Set
  std::vector<FormValue> list;     // List
  std::vector<FormItem> items;     // Collection

  static FormValue Integer(std::int64_t value, int line = 0);
  static FormValue Float(double value, int line = 0);
  static FormValue String(std::string value, int line = 0);
  static FormValue Identifier(std::string value, int line = 0);
  static FormValue Set(std::vector<std::string> names, int line = 0);
  static FormValue List(std::vector<FormValue> values, int line = 0);
  static FormValue StringList(const std::vector<std::string>& lines, int line = 0);

  // Typed reads for classes that read their own stored properties; a value
  // of another kind raises EFormError naming the line.
  std::int64_t AsInteger() const;
  const std::string& AsString() const;
  // A list whose values are all texts.
  std::vector<std::string> AsStrings() const;
};

struct FormProperty {
  std::string name;  // possibly dotted: "MessagesArray.Strings"
  FormValue value;
  int line = 0;
};

struct FormObject {
  enum class Kind { kObject, kInherited, kInline };

  Kind kind = Kind::kObject;
  std::string name;  // may be empty
  std::string class_name;
  int line = 0;
  std::vector<FormProperty> properties;
  std::vector<FormObject> children;
};

// "Line 12: <message>".
[[noreturn]] void ThrowFormError(int line, const std::string& message);

}  // namespace zv
