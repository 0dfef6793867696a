/*
 * Drives TWtransl's passes: PrepareDictionary loads or reuses a LangDictionary under the
 * translator's recursive lock. TranslatorWalk then visits a root component and everything it owns,
 * sends each listed text property, string-list line and collection item through Lookup, and writes
 * back only changed values. Tags, name prefixes and a HelpContext of -1 or 9999 decide what the
 * walk skips. The code page, the locale applier and the registry of class-bound custom translators
 * are process-wide; the registry sits behind its own mutex. Events on the translator can veto a
 * component, override each lookup, or take over custom components and object properties.
 */
#include "settings/translator.h"

#include <algorithm>
#include <atomic>

#include "base/codepage.h"
#include "base/text.h"
#include "component/application.h"
#include "component/class_builder.h"
#include "component/collection.h"
#include "component/string_list.h"

namespace zv {
namespace {

// Tags read by the walk; a tag from kTagExcludeFirst to kTagExcludeLast carries property-exclusion
// bits as tag minus kTagExcludeFirst.
constexpr std::intptr_t kTagLeaveAlone = 9999;
constexpr std::intptr_t kTagOwnPropertiesKept = 9998;
constexpr std::intptr_t kTagCustomOnly = 9997;
constexpr std::intptr_t kTagExcludeFirst = 10000;
constexpr std::intptr_t kTagExcludeLast = 10047;
// A pass that starts more than this long after the previous one saves the collected texts and
// reloads the dictionary from the file.
constexpr auto kUnloadAfter = std::chrono::seconds(20);

// Handed to LangDictionary::Load for every load until SetSystemCodePage replaces it; shared by all
// translators.
std::atomic<std::uint32_t> g_system_code_page{1252};
// Null means a file's locale directive is read but not applied.
std::atomic<void (*)(std::int32_t)> g_locale_applier{nullptr};

struct CustomEntry {
  std::string class_name;
  std::string name;  // lower case; empty: object properties
  CustomTranslator translator;
};

// Guards the registry only while matches are copied out, so custom translators run without this
// lock held.
std::mutex g_custom_guard;
std::vector<CustomEntry>& CustomTranslators() {
  static std::vector<CustomEntry> entries;
  return entries;
}

// With components true only entries that have a name match, with false only nameless ones; a class
// matches through InheritsFrom, so entries for an ancestor class apply too.
std::vector<CustomTranslator> CustomTranslatorsFor(const ClassDesc& cls, bool components) {
  std::lock_guard lock(g_custom_guard);
  std::vector<CustomTranslator> found;
  for (const CustomEntry& entry : CustomTranslators()) {
    if (entry.name.empty() == components) continue;
    if (cls.InheritsFrom(entry.class_name)) found.push_back(entry.translator);
  }
  return found;
}

// The exclusion bit of a property name (0: never excluded).
int ExclusionBit(const std::string& property) {
  if (SameText(property, "hint")) return 1;
  if (SameText(property, "caption")) return 2;
  if (SameText(property, "items")) return 4;
  if (SameText(property, "strings")) return 8;
  if (SameText(property, "text")) return 16;
  if (SameText(property, "pages")) return 32;
  return 0;
}

// Example: tag 10005 gives 5 = 1 | 4, so Hint and Items are skipped; a tag outside the range
// excludes nothing.
int ExclusionBits(const Component& component) {
  const std::intptr_t tag = component.Tag();
  return tag >= kTagExcludeFirst && tag <= kTagExcludeLast ? static_cast<int>(tag - kTagExcludeFirst) : 0;
}

// Only int64 values count; a missing property, a missing getter or any other value type gives
// nothing.
std::optional<std::int64_t> IntegerProperty(const Persistent& object, const char* name) {
  const PropInfo* prop = object.GetClass().FindProperty(name);
  if (prop == nullptr || !prop->get) return std::nullopt;
  const PropValue value = prop->get(object);
  if (const auto* number = std::get_if<std::int64_t>(&value)) return *number;
  return std::nullopt;
}

// An edit control or a drop-down list keeps its text: it is data, not a
// caption.
bool KeepsItsText(const Persistent& object) {
  // A combo box keeps its text only in the csDropDownList style; the ordinal is range-checked
  // against the enum's names before indexing.
  const ClassDesc& cls = object.GetClass();
  if (cls.InheritsFrom("TEdit") || cls.InheritsFrom("TSpinEdit") || cls.InheritsFrom("THotKey")) return true;
  if (!cls.InheritsFrom("TComboBox")) return false;
  const PropInfo* style = cls.FindProperty("Style");
  if (style == nullptr || style->enum_info == nullptr || !style->get) return false;
  const PropValue value = style->get(object);
  const auto* ordinal = std::get_if<std::int64_t>(&value);
  return ordinal != nullptr && *ordinal >= 0 &&
         static_cast<std::size_t>(*ordinal) < style->enum_info->values.size() &&
         SameText(style->enum_info->values[static_cast<std::size_t>(*ordinal)], "csDropDownList");
}

// Builds the collection path from the outermost owner inward, e.g. a button Ok owned by an unowned
// form Main gives "[TMainForm]Main -> [TButton]Ok.Caption"; a non-component gets only its class.
std::string PathOf(const Persistent& object, const std::string& property) {
  std::string path;
  if (const auto* component = dynamic_cast<const Component*>(&object)) {
    std::vector<const Component*> chain;
    for (const Component* c = component; c != nullptr; c = c->Owner()) chain.push_back(c);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      if (!path.empty()) path += " -> ";
      path += "[" + (*it)->ClassName() + "]" + (*it)->Name();
    }
  } else {
    path = "[" + object.ClassName() + "]";
  }
  return path + "." + property;
}

}  // namespace

// The walk of one pass (the translator's lock is held).
struct TranslatorWalk {
  TWtransl& translator;
  LangDictionary& dictionary;

  // Tag 9998 on the root skips only the root's own properties; its owned components are still
  // walked.
  void Root(Component& root) {
    if (root.Tag() != kTagOwnPropertiesKept) One(root, ExclusionBits(root));
    Owned(root);
  }

  void Owned(Component& owner) {
    // A copy: a custom translator may add or free components.
    const std::vector<Component*> owned = owner.OwnedComponents();
    for (Component* c : owned) {
      // Tag 9999 and a "__" prefix skip the component together with everything it owns.
      if (c->Tag() == kTagLeaveAlone || c->Name().rfind("__", 0) == 0) continue;
      if (const auto help = IntegerProperty(*c, "HelpContext"); help && (*help == -1 || *help == 9999)) continue;
      // Tag 9997 hands the component to OnCustomTranslate only: no properties, no registered
      // translators, no descent.
      if (c->Tag() == kTagCustomOnly) {
        Custom(*c);
        continue;
      }
      if (c->Tag() != kTagOwnPropertiesKept) One(*c, ExclusionBits(*c));
      // A "_" prefix lets the component's own properties be translated but stops the descent and
      // the combo-box items.
      if (c->Name().rfind('_', 0) == 0) continue;
      if (!c->OwnedComponents().empty()) Owned(*c);
      // Items is not in the default ComponentProperties, so combo-box items are handled here
      // unless exclusion bit 4 is set; named custom translators for the class run again after
      // them.
      if (c->GetClass().InheritsFrom("TComboBox") && (ExclusionBits(*c) & 4) == 0) ComboItems(*c);
    }
  }

  void Custom(Component& component) {
    if (translator.OnCustomTranslate) translator.OnCustomTranslate(&translator, &component, dictionary);
  }

  // A combo box's items, its chosen item kept.
  void ComboItems(Component& combo) {
    const PropInfo* items = combo.GetClass().FindProperty("Items");
    if (items == nullptr) return;
    const auto index = IntegerProperty(combo, "ItemIndex");
    Property(combo, *items);
    for (const CustomTranslator& custom : CustomTranslatorsFor(combo.GetClass(), true)) custom(translator, combo);
    RestoreItemIndex(combo, index);
  }

  static void RestoreItemIndex(Persistent& object, std::optional<std::int64_t> index) {
    const PropInfo* prop = object.GetClass().FindProperty("ItemIndex");
    // Nothing is written when no index was read, the property cannot be set, or the index is
    // unchanged.
    if (!index || prop == nullptr || !prop->set || IntegerProperty(object, "ItemIndex") == index) return;
    try {
      prop->set(object, PropValue(*index));
    } catch (const std::exception&) {
      // An index the list no longer has: the box keeps what it shows.
    }
  }

  // A veto from OnBeforeTranslateComponent skips this component's properties and custom
  // translators, but Owned still walks into what it owns.
  void One(Persistent& object, int excluded) {
    auto* component = dynamic_cast<Component*>(&object);
    if (component != nullptr && translator.OnBeforeTranslateComponent) {
      bool allow = true;
      translator.OnBeforeTranslateComponent(&translator, component, dictionary, allow);
      if (!allow) return;
    }
    // The selection is read before any property is rewritten so a combo box can get it back
    // afterwards.
    const auto index = IntegerProperty(object, "ItemIndex");
    const TStringList& names = translator.ComponentProperties();
    for (std::size_t i = 0; i < names.Count(); ++i) {
      const std::string& name = names[i];
      if ((excluded & ExclusionBit(name)) != 0) continue;
      if (SameText(name, "text") && KeepsItsText(object)) continue;
      if (const PropInfo* prop = object.GetClass().FindProperty(name)) Property(object, *prop);
    }
    // A collection item that is not a component gets only the listed properties.
    if (component == nullptr) return;
    for (const CustomTranslator& custom : CustomTranslatorsFor(object.GetClass(), true)) custom(translator, object);
    if (object.GetClass().InheritsFrom("TComboBox")) RestoreItemIndex(object, index);
    Custom(*component);
  }

  // Only text, variant and object properties are visited; an exception from a getter, a setter or
  // a nested walk skips just this property.
  void Property(Persistent& object, const PropInfo& prop) {
    // A value that cannot be assigned is skipped; the walk goes on.
    try {
      switch (prop.kind) {
        case PropKind::kText:
        case PropKind::kVariant:
          Value(object, prop);
          break;
        case PropKind::kObject:
          Object(object, prop);
          break;
        default:
          break;
      }
    } catch (const std::exception&) {
    }
  }

  // Only a std::string or a string Variant is looked up, and the translation is written back in
  // the same form; a missing or identical translation writes nothing.
  void Value(Persistent& object, const PropInfo& prop) {
    if (!prop.set) return;
    const PropValue value = prop.get(object);
    std::string old_value;
    if (const auto* text = std::get_if<std::string>(&value)) {
      old_value = *text;
    } else if (const auto* variant = std::get_if<Variant>(&value);
               variant != nullptr && variant->GetType() == Variant::Type::kString) {
      old_value = variant->AsString();
    } else {
      return;
    }
    const std::optional<std::string> found = Lookup(object, prop.name, old_value);
    if (!found || *found == old_value) return;
    if (std::holds_alternative<std::string>(value)) {
      prop.set(object, PropValue(*found));
    } else {
      prop.set(object, PropValue(Variant(*found)));
    }
  }

  void Object(Persistent& object, const PropInfo& prop) {
    const PropValue value = prop.get(object);
    const auto* held = std::get_if<TObject*>(&value);
    if (held == nullptr || *held == nullptr) return;
    // Each line is looked up separately and replaced only when its translation differs.
    if (auto* list = dynamic_cast<TStringList*>(*held)) {
      TStringList::UpdateScope update(*list);
      for (std::size_t i = 0; i < list->Count(); ++i) {
        const std::string line = (*list)[i];
        if (const auto found = Lookup(object, prop.name, line); found && *found != line) list->Put(i, *found);
      }
      return;
    }
    if (auto* collection = dynamic_cast<Collection*>(*held)) {
      // Collection items are walked with no exclusion bits.
      for (std::size_t i = 0; i < collection->Count(); ++i) One(collection->Items(i), 0);
      return;
    }
    auto* persistent = dynamic_cast<Persistent*>(*held);
    if (persistent == nullptr) return;
    // Registered object translators for the value's class take precedence over
    // OnCustomObjectPropertyTranslate; the event runs only when none match.
    const std::vector<CustomTranslator> customs = CustomTranslatorsFor(persistent->GetClass(), false);
    if (!customs.empty()) {
      for (const CustomTranslator& custom : customs) custom(translator, *persistent);
    } else if (translator.OnCustomObjectPropertyTranslate) {
      translator.OnCustomObjectPropertyTranslate(&translator, prop.name, persistent, dictionary);
    }
  }

  // With OnPropertyTranslate set, the handler gets the translation (or the old text when none was
  // found) in new_value, and that value is used even when nothing was found; clearing do_default
  // writes nothing.
  std::optional<std::string> Lookup(Persistent& object, const std::string& property, const std::string& old_value) {
    std::optional<std::string> found = translator.Lookup(old_value, PathOf(object, property));
    if (translator.OnPropertyTranslate) {
      std::string new_value = found.value_or(old_value);
      bool do_default = true;
      translator.OnPropertyTranslate(&translator, &object, property, old_value, new_value, found.has_value(),
                                     do_default);
      if (!do_default) return std::nullopt;
      return new_value;
    }
    return found;
  }
};

const ClassDesc& TWtransl::StaticClass() {
  static const ClassDesc desc =
      ClassBuilder<TWtransl>("TWtransl", Component::StaticClass())
          .StringList("ComponentProperties", [](TWtransl& t) -> TStringList& { return *t.component_properties_; })
          .Text("LanguageFile", &TWtransl::LanguageFile)
          .Build();
  return desc;
}

TWtransl::TWtransl(Component* owner) : Component(owner), component_properties_(std::make_unique<TStringList>()) {
  // Upper case is enough because property names are matched with SameText.
  for (const char* name : {"CAPTION", "HINT", "TEXT", "TITLE", "CAPTIONS"}) component_properties_->Add(name);
}

TWtransl::~TWtransl() {
  try {
    // The texts collected since the last save are written here.
    SaveCollected();
  } catch (...) {
    // Errors while writing the collected texts are ignored.
  }
}

void TWtransl::SetSystemCodePage(std::uint32_t code_page) { g_system_code_page = code_page; }

void TWtransl::SetLocaleApplier(void (*apply)(std::int32_t locale)) { g_locale_applier = apply; }

std::string TWtransl::ReadLanguages(std::vector<std::string>* languages) const {
  return zv::ReadLanguages(LanguageFile, languages);
}

void TWtransl::PrepareDictionary(const std::string& source, const std::string& target) {
  // Example: passes at 0 s and 25 s: the second exceeds kUnloadAfter, so collected texts are saved
  // and the file is read again; a pass at 10 s reuses the loaded dictionary.
  const auto now = std::chrono::steady_clock::now();
  // The dictionary of a pass long ago is read again: the file may have
  // changed meanwhile.
  if (dictionary_ && now - last_pass_ > kUnloadAfter) {
    SaveCollected();
    dictionary_.reset();
    loaded_pair_.clear();
  }
  if (!dictionary_) dictionary_ = std::make_unique<LangDictionary>();
  // The pair key joins both codes with a newline, e.g. "EN\nDE"; the same pair returns without
  // loading.
  const std::string pair = source + "\n" + target;
  if (pair == loaded_pair_) return;
  // Switching pairs first saves what the previous pair collected; after an unload loaded_pair_ is
  // empty, so nothing is saved twice.
  if (!loaded_pair_.empty()) SaveCollected();
  // count_ is what Load returns; Translate makes a pass only when it is above zero or texts are
  // collected.
  count_ = dictionary_->Load(LanguageFile, source, target, g_system_code_page.load());
  loaded_pair_ = pair;
  loaded_target_ = target;
  // A locale is applied only when the file gives one above zero and an applier is registered.
  if (const std::int32_t locale = dictionary_->Directives().locale; locale > 0) {
    if (const auto apply = g_locale_applier.load()) apply(locale);
  }
}

std::optional<std::string> TWtransl::Lookup(const std::string& text, const std::string& path) {
  if (!dictionary_) return std::nullopt;
  // A UTF-8 file holds its source texts in UTF-8 too: a text with letters
  // beyond ASCII (German back into English) is looked up, and collected,
  // in the file's own encoding.
  const bool utf8 = dictionary_->Directives().encoding == "utf-8";
  // The dictionary answers in UTF-16, which is converted back to the components' 8-bit text.
  const std::optional<std::u16string> found = dictionary_->LookupText(utf8 ? AnsiToUtf8(text) : text, path);
  if (!found) return std::nullopt;
  return Utf16ToAnsi(*found);
}

bool TWtransl::Translate(const std::string& target_in, Component* component, const std::string& source_in) {
  const std::string source = source_in.empty() ? source_ : source_in;
  // The file's default language is read before the lock is taken.
  const std::string target = target_in.empty() ? ReadLanguages() : target_in;
  std::lock_guard lock(lock_);
  PrepareDictionary(source, target);
  if (OnBeforeTranslate) OnBeforeTranslate(this, *dictionary_);
  const bool collecting = dictionary_->Directives().collect_mode != LngCollectMode::kNone;
  // With no pairs and no collecting the walk is skipped, but last_pass_ is still updated.
  const bool pass = collecting || count_ > 0;
  if (pass) {
    TranslatorWalk walk{*this, *dictionary_};
    if (component != nullptr) {
      walk.Root(*component);
    } else {
      // Every form and data module of the process, and the target becomes
      // the current language.
      const std::vector<Component*> forms = Application().OwnedComponents();
      for (Component* form : forms) {
        if (form->Tag() != kTagLeaveAlone) walk.Root(*form);
      }
      // Only a pass over the whole application changes CurrentLanguage.
      current_ = target;
    }
    if (OnAfterTranslate) OnAfterTranslate(this, *dictionary_);
  }
  last_pass_ = std::chrono::steady_clock::now();
  return pass;
}

std::string TWtransl::TranslateText(const std::string& text, const std::string& target_in) {
  const std::string target = target_in.empty() ? ReadLanguages() : target_in;
  std::lock_guard lock(lock_);
  PrepareDictionary(source_, target);
  last_pass_ = std::chrono::steady_clock::now();
  // An empty path is passed, and a missing translation returns the text unchanged.
  return Lookup(text, {}).value_or(text);
}

void TWtransl::SaveCollected() {
  // The mutex is recursive, so PrepareDictionary can call this while Translate or TranslateText
  // already holds it.
  std::lock_guard lock(lock_);
  // Nothing is saved before a dictionary has been loaded for a language pair.
  if (!dictionary_ || loaded_pair_.empty()) return;
  dictionary_->SaveCollected(LanguageFile, loaded_target_, source_);
}

void RegisterCustomTranslator(const std::string& class_name, const std::string& name, CustomTranslator translator) {
  std::lock_guard lock(g_custom_guard);
  // Names are stored in lower case; registering the same class and name again adds a second entry,
  // and both run.
  CustomTranslators().push_back({class_name, LowerCase(name), std::move(translator)});
}

std::optional<std::string> TranslatorLookup(TWtransl& translator, const std::string& text) {
  // An empty path is passed, as in TranslateText.
  return translator.Lookup(text, {});
}

}  // namespace zv
