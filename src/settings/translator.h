#pragma once
// TWtransl: replaces the English texts of a form or data module at run time
// with those of a language file (LangDictionary). It walks the components
// by their published properties: the names in ComponentProperties (any
// case) are looked up and written back; string lists line by line;
// collections item by item. Tags steer the walk: 9999 leaves a component
// alone, 9998 keeps its own properties but walks what it owns, 9997 hands it
// to OnCustomTranslate, 10000-10047 exclude properties by bit (1 hint,
// 2 caption, 4 items, 8 strings, 16 text, 32 pages). Names that begin with
// "__" are skipped, with "_" not walked into.
//
//   TWtransl translator;
//   translator.LanguageFile = "C:\\...\\zorvane.lng";
//   translator.Translate("DE", &form);   // EN -> DE
//
// The dictionary is read at the first pass for a language pair and dropped
// when a pass comes more than 20 seconds after the last one, so an edited
// file is read again. One lock serialises loading, translating and saving.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "component/component.h"
#include "component/event.h"
#include "settings/lang_dictionary.h"

namespace zv {

class TStringList;

class TWtransl : public Component {
 public:
  using PassEvent = Event<void(TObject* sender, LangDictionary& resources)>;
  using ComponentEvent = Event<void(TObject* sender, Component* component, LangDictionary& resources, bool& allow)>;
  using CustomEvent = Event<void(TObject* sender, Component* component, LangDictionary& resources)>;
  using PropertyEvent = Event<void(TObject* sender, Persistent* object, const std::string& property,
                                   const std::string& old_value, std::string& new_value, bool found, bool& do_default)>;
  using ObjectPropertyEvent =
      Event<void(TObject* sender, const std::string& property, Persistent* object, LangDictionary& resources)>;

  explicit TWtransl(Component* owner = nullptr);
  ~TWtransl() override;

  static const ClassDesc& StaticClass();
  const ClassDesc& GetClass() const override { return StaticClass(); }

  // Published.
  TStringList& ComponentProperties() { return *component_properties_; }
  std::string LanguageFile = "app.lng";
  PassEvent OnBeforeTranslate;
  PassEvent OnAfterTranslate;
  ComponentEvent OnBeforeTranslateComponent;
  PropertyEvent OnPropertyTranslate;
  CustomEvent OnCustomTranslate;
  ObjectPropertyEvent OnCustomObjectPropertyTranslate;

  // The source language code ("EN" unless changed).
  const std::string& SourceLanguage() const { return source_; }
  void SetSourceLanguage(std::string code) { source_ = std::move(code); }
  // The language the last whole pass translated into.
  const std::string& CurrentLanguage() const { return current_; }

  // A pass from `source` (empty: the current source) into `target` (empty:
  // the file's default) over `component` and what it owns; whether a pass
  // was made (the file had pairs for the languages, or texts are
  // collected).
  bool Translate(const std::string& target, Component* component, const std::string& source = {});
  // One text from the current source into `target`; the text itself when
  // there is no translation.
  std::string TranslateText(const std::string& text, const std::string& target);

  // The file's default language, and per language "code,name".
  std::string ReadLanguages(std::vector<std::string>* languages = nullptr) const;

  // Writes the collected texts now (also done when the translator goes).
  void SaveCollected();

  // One text through the dictionary of the pass under way (for custom
  // translators), in the components' 8-bit text; `path` names where it
  // comes from for the collection. Nothing when there is no translation.
  std::optional<std::string> Lookup(const std::string& text, const std::string& path);

  // The code page in which translations are handed to the components'
  // 8-bit texts and the system's default one (set by the Windows build).
  static void SetSystemCodePage(std::uint32_t code_page);
  // Applies a file's locale (the Windows build makes it the thread's).
  static void SetLocaleApplier(void (*apply)(std::int32_t locale));

 private:
  friend struct TranslatorWalk;

  // Under the lock: the dictionary for source -> target.
  void PrepareDictionary(const std::string& source, const std::string& target);

  std::unique_ptr<TStringList> component_properties_;
  std::string source_ = "EN";
  std::string current_;
  std::recursive_mutex lock_;
  std::unique_ptr<LangDictionary> dictionary_;
  std::string loaded_pair_;
  std::string loaded_target_;
  int count_ = 0;
  std::chrono::steady_clock::time_point last_pass_{};
};

// A translator for one class, process-wide: with a name, it handles whole
// components of the class after the walk translated their properties; with
// an empty name, object properties whose value is of the class.
using CustomTranslator = std::function<void(TWtransl& translator, Persistent& object)>;
void RegisterCustomTranslator(const std::string& class_name, const std::string& name, CustomTranslator translator);

// One text through the translator's dictionary, for custom translators: the
// translation, or nothing.
std::optional<std::string> TranslatorLookup(TWtransl& translator, const std::string& text);

}  // namespace zv
