// Writing form descriptions: the text ParseForm reads back to the same
// objects.

#include <charconv>
#include <cmath>
#include <string>

#include "component/form_text.h"

namespace zv {
namespace {

void Indent(std::string& out, int indent) { out.append(static_cast<std::size_t>(indent), ' '); }

void PrintValue(std::string& out, const FormValue& value, int indent);

void PrintProperty(std::string& out, const FormProperty& property, int indent) {
  // Each property is one line, "Name = value" ending in CR LF; the indent is passed on so that
  // list and collection values can place their own lines two columns deeper.
  Indent(out, indent);
  out += property.name;
  out += " = ";
  PrintValue(out, property.value, indent);
  out += "\r\n";
}

void PrintValue(std::string& out, const FormValue& value, int indent) {
  switch (value.kind) {
    case FormValue::Kind::kInteger:
      out += std::to_string(value.integer);
      return;
    case FormValue::Kind::kFloat: {
      if (!std::isfinite(value.number)) ThrowFormError(value.line, "Invalid floating-point value");
      char buffer[64];
      // to_chars without a format gives the shortest text that reads back to the same double; 3.0
      // comes out as "3" and gets ".0" appended, while 1e+300 keeps its exponent.
      const auto result = std::to_chars(buffer, buffer + sizeof buffer, value.number);
      std::string text(buffer, result.ptr);
      // Shortest form that reads back exactly; a point keeps it a float.
      if (text.find_first_of(".eE") == std::string::npos) text += ".0";
      out += text;
      return;
    }
    case FormValue::Kind::kString:
      out += QuoteFormString(value.text);
      return;
    case FormValue::Kind::kIdentifier:
      out += value.text;
      return;
    case FormValue::Kind::kSet:
      out += '[';
      // Names are comma-separated inside brackets; an empty set prints as "[]".
      for (std::size_t i = 0; i < value.names.size(); ++i) {
        if (i > 0) out += ", ";
        out += value.names[i];
      }
      out += ']';
      return;
    case FormValue::Kind::kList:
      out += '(';
      for (const FormValue& element : value.list) {
        // Each element goes on its own line two columns deeper, and the closing parenthesis
        // follows the last element directly, as in "(", "  'a'", "  'b')".
        out += "\r\n";
        Indent(out, indent + 2);
        PrintValue(out, element, indent + 2);
      }
      out += ')';
      return;
    case FormValue::Kind::kCollection:
      out += '<';
      // Each item is an "item" line, its properties four columns deeper, then "end"; ">" follows
      // the last "end" on the same line.
      for (const FormItem& item : value.items) {
        out += "\r\n";
        Indent(out, indent + 2);
        out += "item\r\n";
        for (const FormProperty& property : item.properties) PrintProperty(out, property, indent + 4);
        Indent(out, indent + 2);
        out += "end";
      }
      out += '>';
      return;
  }
}

void PrintObject(std::string& out, const FormObject& object, int indent) {
  Indent(out, indent);
  switch (object.kind) {
    case FormObject::Kind::kObject:
      out += "object ";
      break;
    case FormObject::Kind::kInherited:
      out += "inherited ";
      break;
    case FormObject::Kind::kInline:
      out += "inline ";
      break;
  }
  // An unnamed object prints only its class, as "object TFoo".
  if (!object.name.empty()) out += object.name + ": ";
  out += object.class_name;
  out += "\r\n";
  for (const FormProperty& property : object.properties) PrintProperty(out, property, indent + 2);
  // Properties come before child objects.
  for (const FormObject& child : object.children) PrintObject(out, child, indent + 2);
  Indent(out, indent);
  out += "end\r\n";
}

}  // namespace

std::string PrintForm(const FormObject& form) {
  std::string out;
  PrintObject(out, form, 0);
  return out;
}

// Printable ASCII (codes 32 to 126) goes in quoted runs with each quote doubled, and every other
// byte goes outside the quotes as "#" and its decimal code: "it's" becomes 'it''s' and "a", tab,
// "b" becomes 'a'#9'b'.
std::string QuoteFormString(std::string_view text) {
  if (text.empty()) return "''";
  std::string out;
  bool quoted = false;
  for (const char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (code >= 32 && code < 127) {
      if (!quoted) {
        out += '\'';
        quoted = true;
      }
      out += c;
      if (c == '\'') out += '\'';
    } else {
      if (quoted) {
        out += '\'';
        quoted = false;
      }
      out += '#';
      out += std::to_string(code);
    }
  }
  if (quoted) out += '\'';
  return out;
}

}  // namespace zv
