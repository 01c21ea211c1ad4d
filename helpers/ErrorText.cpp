/*
 * Formats the last error code in parentheses and appends the system's description when it has one.
 */
#include "helpers/ErrorText.h"

#include "platform/win/LastError.h"
#include "helpers/DecimalText.h"

std::string formatLastErrorText() {
  const std::uint32_t code = win::lastError();
  std::string text = "(";
  appendDecimal(text, code);
  text += ')';
  if (const auto description = win::systemErrorText(code)) text += *description;
  return text;
}
