#pragma once
// TMsgArray: the message table. User-visible texts are looked up by message
// ID in the lines of MessagesArray, fields separated by "||":
//
//   0 ID (any case, trimmed)    1 text ("%0D%0A", "%0D", "%0A" are line
//   breaks; may hold format specifiers)    2 caption    3 kept
//   4 ask-again mode "N", "Y" or "D" (anything else reads as "D")
//   5, 6 kept    7 last dialog result    8 read, never written back
//
// MessagesText, MessagesCaption, DontShowAgainText and LastDialogsResult
// are fields 1, 2, 4 and 7 of every line, kept in step both ways: changing
// MessagesArray rebuilds them, changing one of them (the translator does)
// rewrites every line as fields 0 to 7, each followed by "||".
//
// Lookups only read and may come from any thread; the table changes only
// while its owner is created and while a language is applied.

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "base/format.h"
#include "component/component.h"
#include "component/event.h"
#include "component/string_list.h"
#include "settings/hash_trie.h"

namespace zv {

class EMsgArrayError : public Exception {
 public:
  using Exception::Exception;
};

// (Sender, MessageIdx, MessageID)
using TMessageEvent = Event<void(TObject* sender, int message_idx, const std::string& message_id)>;
// (Sender, MessageIdx, MessageID, Button)
using TMessageButtonCreate =
    Event<void(TObject* sender, int message_idx, const std::string& message_id, Component* button)>;

class TMsgArray : public Component {
 public:
  explicit TMsgArray(Component* owner = nullptr);

  static const ClassDesc& StaticClass();
  const ClassDesc& GetClass() const override { return StaticClass(); }

  TStringList& MessagesArray() { return messages_array_; }
  const TStringList& MessagesArray() const { return messages_array_; }
  TStringList& MessagesText() { return messages_text_; }
  TStringList& MessagesCaption() { return messages_caption_; }
  TStringList& DontShowAgainText() { return dont_show_again_text_; }
  TStringList& LastDialogsResult() { return last_dialogs_result_; }
  TStringList& ButtonCaptions() { return button_captions_; }

  std::string AgainCheckCaption = "Do not ask me again";
  std::string InformationCaption = "Information";
  std::string WarningCaption = "Warning";
  std::string ErrorCaption = "Error";
  std::string QuestionCaption = "Question";
  bool UseSystemCaptions = false;

  TMessageEvent OnHelp;
  TMessageEvent OnClose;
  TMessageEvent OnShow;
  TMessageEvent OnCustomButtonClick;
  TMessageButtonCreate OnButtonCreate;

  // The line of the ID (without regard to case, trimmed), or -1. When two
  // lines carry the same ID the later one counts.
  int IndexOfID(std::string_view id) const;
  // Field `field` (0 is the ID) of the ID's line, trimmed, line breaks
  // unescaped. A missing ID gives `default_text` when `no_raise`, otherwise
  // raises EMsgArrayError "Invalid message ID [<id>]".
  std::string GetField(int field, std::string_view id, std::string_view default_text = {},
                       bool no_raise = false) const;
  // Field 1 (the text); raises for a missing ID.
  std::string GetText(std::string_view id) const;
  // The text formatted with the arguments (Format); without arguments the
  // text as it is. A missing ID raises EMsgArrayError "Invalid message
  // index [-1]".
  std::string FormatText(std::string_view id, std::span<const FormatArg> args = {}) const;
  std::string FormatText(std::string_view id, std::initializer_list<FormatArg> args) const {
    return FormatText(id, std::span<const FormatArg>(args.begin(), args.size()));
  }

  // "%0D%0A" to CR LF, then "%0D" to CR, then "%0A" to LF, hexadecimal
  // letters in either case.
  static std::string UnescapeLineBreaks(std::string_view text);
  // Field n, counted from 1, of a line: the text between the (n-1)-th and
  // the n-th "||", trimmed; empty when the line has fewer fields.
  static std::string ExtractField(std::string_view line, int n);

 private:
  void MessagesArrayChanged();
  void DerivedListChanged();
  void RebuildIndex();

  TStringList messages_array_;
  TStringList messages_text_;
  TStringList messages_caption_;
  TStringList dont_show_again_text_;
  TStringList last_dialogs_result_;
  TStringList button_captions_;
  // Upper-cased ID to line number.
  TStringObjectHashTrie index_;
  // Keeps one rebuild from setting off the other.
  bool rebuilding_ = false;
};

}  // namespace zv
