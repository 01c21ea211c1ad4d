/*
 * Implements the GUID text, BSTR and VARIANT helpers: a BSTR is a heap block with a 32-bit byte
 * count before its text, and VariantClear frees only string values.
 */
#include "platform/com/Com.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace win {

std::u16string guidText(const GUID& g) {
  char text[40];
  // The braced form is 38 characters, so it fits in 40 with its terminator.
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  // The text is ASCII, so each byte widens to one unit.
  return std::u16string(text, text + std::strlen(text));
}

// The length in bytes sits in the four bytes before the text, which ends
// with a zero unit.
BSTR SysAllocString(std::u16string_view text) {
  const std::size_t bytes = text.size() * sizeof(char16_t);
  // For "ab": 4 bytes of count, 4 of text and 2 for the terminator, 10 in all.
  auto* block = static_cast<std::uint32_t*>(::operator new(sizeof(std::uint32_t) + bytes + sizeof(char16_t),
                                                           std::nothrow));
  if (!block) return nullptr;
  *block = static_cast<std::uint32_t>(bytes);
  auto* out = reinterpret_cast<char16_t*>(block + 1);
  std::memcpy(out, text.data(), bytes);
  out[text.size()] = u'\0';
  return out;
}

void SysFreeString(BSTR text) {
  if (text) ::operator delete(reinterpret_cast<std::uint32_t*>(text) - 1);
}

std::uint32_t SysStringLen(BSTR text) {
  // A byte count of 6 gives 3 units; null gives 0, matching null as the empty string.
  return text ? *(reinterpret_cast<std::uint32_t*>(text) - 1) / sizeof(char16_t) : 0;
}

HRESULT VariantClear(VARIANT* value) {
  if (!value) return E_POINTER;
  if (value->vt == VT_BSTR) SysFreeString(value->bstrVal);
  value->vt = VT_EMPTY;
  value->lVal = 0;
  return S_OK;
}

}  // namespace win
