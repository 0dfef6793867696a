#pragma once
// OLE values and the 8-bit texts shared with the host.
//
// Variant owns one VARIANT (VariantInit/VariantClear). Texts go in and out
// as 8-bit text in the system's ANSI code page and are held as OLE strings.
// Conversions follow OLE's rules (VariantChangeTypeEx, user locale) and give
// nothing when OLE refuses; a null value converts to nothing, an empty one to
// 0, false or the empty text.
//
// QelStr owns one reference to a TqelStrRec text: a process-heap block with
// a reference count and a length, followed by the characters and a NUL. The
// text pointer points at the first character; a null pointer is the empty
// text; a negative count marks a constant that is never freed.

#include <windows.h>
#include <oaidl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zv::win {

class Variant {
 public:
  Variant() noexcept { VariantInit(&value_); }
  explicit Variant(bool value) noexcept;
  explicit Variant(std::int32_t value) noexcept;
  explicit Variant(double value) noexcept;
  // Text must say which form it is: FromText (8-bit ANSI). Without this a
  // string literal would silently become a Boolean.
  Variant(const char*) = delete;
  // A deep copy of `source` (a reference is followed to its value).
  explicit Variant(const VARIANT& source);
  Variant(const Variant& other);
  Variant(Variant&& other) noexcept;
  Variant& operator=(const Variant& other);
  Variant& operator=(Variant&& other) noexcept;
  ~Variant() { VariantClear(&value_); }

  static Variant Empty() { return Variant(); }
  static Variant Null();
  static Variant FromInt(std::int32_t value) { return Variant(value); }
  static Variant FromUInt32(std::uint32_t value);
  static Variant FromInt64(std::int64_t value);
  static Variant FromBool(bool value) { return Variant(value); }
  static Variant FromDouble(double value) { return Variant(value); }
  // 8-bit text in the ANSI code page, stored as an OLE string.
  static Variant FromText(std::string_view text);
  // Takes over `value`, which the caller must no longer clear.
  static Variant Adopt(VARIANT value) noexcept;

  VARTYPE Type() const { return value_.vt; }
  bool IsEmpty() const { return value_.vt == VT_EMPTY; }
  bool IsNull() const { return value_.vt == VT_NULL; }
  bool IsText() const { return value_.vt == VT_BSTR; }

  // Conversions: the Try forms give nothing when the value does not convert
  // (null never does); the plain forms give 0, false or "" instead.
  std::optional<std::int32_t> TryToInt() const;
  // Any integer that fits in 32 bits, signed or not (handles, masks).
  std::optional<std::uint32_t> TryToUInt32() const;
  std::optional<std::int64_t> TryToInt64() const;
  std::optional<bool> TryToBool() const;
  std::optional<double> TryToDouble() const;
  // As 8-bit text in the ANSI code page; booleans read "True"/"False".
  std::optional<std::string> TryToText() const;
  std::int32_t ToInt() const { return TryToInt().value_or(0); }
  std::uint32_t ToUInt32() const { return TryToUInt32().value_or(0); }
  std::int64_t ToInt64() const { return TryToInt64().value_or(0); }
  bool ToBool() const { return TryToBool().value_or(false); }
  double ToDouble() const { return TryToDouble().value_or(0.0); }
  std::string ToText() const { return TryToText().value_or(std::string()); }
  // A copy converted to `type`, or nothing when OLE refuses.
  std::optional<Variant> ChangeType(VARTYPE type) const;

  const VARIANT& Get() const { return value_; }
  // For functions that fill a VARIANT: clears this one and hands it out.
  VARIANT* Receive() {
    VariantClear(&value_);
    return &value_;
  }
  // Hands the value over; this Variant is empty afterwards.
  VARIANT Detach() noexcept;

 private:
  VARIANT value_;
};

// Raw operations on TqelStrRec texts, for code that fills shared records.
// New texts have a reference count of 1; the empty text is a null pointer.
char* NewQelStr(std::string_view text);
char* QelStrAddRef(char* text) noexcept;
void QelStrRelease(char* text) noexcept;
std::string_view QelStrView(const char* text) noexcept;

class QelStr {
 public:
  QelStr() = default;
  explicit QelStr(std::string_view text) : text_(NewQelStr(text)) {}
  QelStr(const QelStr& other) noexcept : text_(QelStrAddRef(other.text_)) {}
  QelStr(QelStr&& other) noexcept : text_(other.text_) { other.text_ = nullptr; }
  QelStr& operator=(QelStr other) noexcept {
    std::swap(text_, other.text_);
    return *this;
  }
  ~QelStr() { QelStrRelease(text_); }

  // Takes over a reference the caller owns.
  static QelStr Adopt(char* text) noexcept;
  // Adds a reference to a text someone else owns.
  static QelStr Share(char* text) noexcept { return Adopt(QelStrAddRef(text)); }

  std::string_view View() const noexcept { return QelStrView(text_); }
  char* Get() const noexcept { return text_; }
  // Hands the reference over.
  char* Detach() noexcept {
    char* text = text_;
    text_ = nullptr;
    return text;
  }

 private:
  char* text_ = nullptr;
};

}  // namespace zv::win
