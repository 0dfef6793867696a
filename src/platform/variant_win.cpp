/*
 * Wraps an OLE VARIANT in a value type and provides reference-counted 8-bit texts laid out as a
 * header followed by the characters. Variant constructors set the type tag directly after
 * VariantInit. Copies go through VariantCopyInd, and moves hand over the raw bits and reset the
 * source to empty. Every TryTo* conversion goes through ChangeType (VariantChangeTypeEx with the
 * user locale); integer targets narrow a 64-bit result. The QelStr functions allocate one
 * process-heap block, and Header steps back from the character pointer to its count and length.
 */
#include "platform/variant_win.h"

#include <oleauto.h>

#include <climits>
#include <new>
#include <stdexcept>

#include "base/errors.h"
#include "base/system.h"
#include "base/text.h"
#include "zorvane/plugin_abi.h"

namespace zv::win {

namespace {

// OLE's copy and conversion functions take non-const sources but never
// change them.
VARIANT* Source(const VARIANT& value) { return const_cast<VARIANT*>(&value); }

// E_OUTOFMEMORY becomes std::bad_alloc; any other failure becomes Exception "Invalid variant
// type".
void Check(HRESULT result) {
  if (SUCCEEDED(result)) return;
  if (result == E_OUTOFMEMORY) throw std::bad_alloc();
  throw Exception("Invalid variant type");
}

// The pointer must point at the characters of a block laid out as NewQelStr builds it, with the
// header right before them.
TqelStrRec* Header(const char* text) noexcept {
  return reinterpret_cast<TqelStrRec*>(const_cast<char*>(text) - sizeof(TqelStrRec));
}

// The length comes from SysStringLen, so embedded NULs are kept; a null BSTR gives the empty text.
std::string BstrToAnsi(BSTR text) {
  if (text == nullptr) return {};
  return sys::Utf16ToAnsi(std::u16string_view(reinterpret_cast<const char16_t*>(text), SysStringLen(text)));
}

}  // namespace

Variant::Variant(const VARIANT& source) {
  VariantInit(&value_);
  // VariantCopyInd follows a by-reference value to the value it points at.
  Check(VariantCopyInd(&value_, Source(source)));
}

Variant::Variant(const Variant& other) : Variant(other.value_) {}

// The source is reset to empty, so its destructor has nothing to clear.
Variant::Variant(Variant&& other) noexcept : value_(other.value_) { VariantInit(&other.value_); }

Variant& Variant::operator=(const Variant& other) {
  // The copy is built first, so a failed copy leaves this object unchanged.
  if (this != &other) *this = Variant(other);
  return *this;
}

Variant& Variant::operator=(Variant&& other) noexcept {
  if (this != &other) {
    VariantClear(&value_);
    value_ = other.value_;
    VariantInit(&other.value_);
  }
  return *this;
}

// A default Variant holds nothing, so overwriting its bits loses no resource.
Variant Variant::Adopt(VARIANT value) noexcept {
  Variant result;
  result.value_ = value;
  return result;
}

VARIANT Variant::Detach() noexcept {
  VARIANT value = value_;
  VariantInit(&value_);
  return value;
}

Variant Variant::Null() {
  Variant result;
  result.value_.vt = VT_NULL;
  return result;
}

Variant::Variant(bool value) noexcept {
  VariantInit(&value_);
  value_.vt = VT_BOOL;
  value_.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}

Variant::Variant(std::int32_t value) noexcept {
  VariantInit(&value_);
  value_.vt = VT_I4;
  value_.lVal = value;
}

Variant::Variant(double value) noexcept {
  VariantInit(&value_);
  value_.vt = VT_R8;
  value_.dblVal = value;
}

Variant Variant::FromUInt32(std::uint32_t value) {
  Variant result;
  result.value_.vt = VT_UI4;
  result.value_.ulVal = value;
  return result;
}

Variant Variant::FromInt64(std::int64_t value) {
  Variant result;
  result.value_.vt = VT_I8;
  result.value_.llVal = value;
  return result;
}

Variant Variant::FromText(std::string_view text) {
  const std::u16string wide = sys::AnsiToUtf16(text);
  // The length is taken in UTF-16 units after conversion, not in input bytes.
  BSTR bstr = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(wide.data()), static_cast<UINT>(wide.size()));
  if (bstr == nullptr) throw std::bad_alloc();
  Variant result;
  result.value_.vt = VT_BSTR;
  result.value_.bstrVal = bstr;
  return result;
}

std::optional<Variant> Variant::ChangeType(VARTYPE type) const {
  Variant result;
  // Booleans become "True"/"False" rather than OLE's "-1"/"0".
  const USHORT flags = type == VT_BSTR ? VARIANT_ALPHABOOL : 0;
  // On failure the partly built result is cleared by its destructor.
  if (FAILED(VariantChangeTypeEx(&result.value_, Source(value_), LOCALE_USER_DEFAULT, flags, type))) {
    return std::nullopt;
  }
  return result;
}

std::optional<std::int64_t> Variant::TryToInt64() const {
  if (IsNull()) return std::nullopt;
  // This covers numbers, decimal text in the user locale, and booleans; true converts to -1 here.
  if (const auto converted = ChangeType(VT_I8)) return converted->value_.llVal;
  // The module's own integer texts may be hexadecimal ("$FF", "0x10").
  if (IsText()) {
    std::int64_t value = 0;
    // Reached only for text that OLE refused.
    if (TryStrToInt64(BstrToAnsi(value_.bstrVal), value)) return value;
  }
  return std::nullopt;
}

std::optional<std::int32_t> Variant::TryToInt() const {
  const auto value = TryToInt64();
  // For example, 3000000000 fits in 64 bits but gives nothing here.
  if (!value || *value < INT32_MIN || *value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(*value);
}

std::optional<std::uint32_t> Variant::TryToUInt32() const {
  const auto value = TryToInt64();
  // Accepts INT32_MIN through UINT32_MAX, so negative values wrap: -1 gives 4294967295.
  if (!value || *value < INT32_MIN || *value > static_cast<std::int64_t>(UINT32_MAX)) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

std::optional<bool> Variant::TryToBool() const {
  if (IsNull()) return std::nullopt;
  // Any nonzero boolVal counts as true.
  if (const auto converted = ChangeType(VT_BOOL)) return converted->value_.boolVal != VARIANT_FALSE;
  return std::nullopt;
}

std::optional<double> Variant::TryToDouble() const {
  if (IsNull()) return std::nullopt;
  if (const auto converted = ChangeType(VT_R8)) return converted->value_.dblVal;
  return std::nullopt;
}

std::optional<std::string> Variant::TryToText() const {
  // An empty value gives "" before the null check, and null gives nothing.
  if (IsEmpty()) return std::string();
  if (IsNull()) return std::nullopt;
  if (IsText()) return BstrToAnsi(value_.bstrVal);
  if (const auto converted = ChangeType(VT_BSTR)) return BstrToAnsi(converted->value_.bstrVal);
  return std::nullopt;
}

char* NewQelStr(std::string_view text) {
  if (text.empty()) return nullptr;
  // Keeps header, characters and NUL together within INT32_MAX bytes, so Length fits its int32
  // field.
  if (text.size() > static_cast<std::size_t>(INT32_MAX) - sizeof(TqelStrRec) - 1) {
    throw std::length_error("text too long");
  }
  // One block holds the header, then the characters, then the NUL.
  auto* block = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, sizeof(TqelStrRec) + text.size() + 1));
  if (block == nullptr) throw std::bad_alloc();
  auto* header = reinterpret_cast<TqelStrRec*>(block);
  header->RefCount = 1;
  header->Length = static_cast<int32_t>(text.size());
  char* chars = block + sizeof(TqelStrRec);
  text.copy(chars, text.size());
  chars[text.size()] = '\0';
  return chars;
}

char* QelStrAddRef(char* text) noexcept {
  if (text == nullptr) return nullptr;
  TqelStrRec* header = Header(text);
  // A negative count marks a constant, which is left untouched.
  if (header->RefCount >= 0) InterlockedIncrement(&header->RefCount);
  return text;
}

void QelStrRelease(char* text) noexcept {
  if (text == nullptr) return;
  TqelStrRec* header = Header(text);
  if (header->RefCount < 0) return;  // a constant
  // The block is freed from its header address, the pointer HeapAlloc returned.
  if (InterlockedDecrement(&header->RefCount) == 0) HeapFree(GetProcessHeap(), 0, header);
}

std::string_view QelStrView(const char* text) noexcept {
  if (text == nullptr) return {};
  const int32_t length = Header(text)->Length;
  // A length of zero or less reads as the empty text.
  return length > 0 ? std::string_view(text, static_cast<std::size_t>(length)) : std::string_view();
}

QelStr QelStr::Adopt(char* text) noexcept {
  QelStr result;
  // No reference is added; the caller's reference moves into the result.
  result.text_ = text;
  return result;
}

}  // namespace zv::win
