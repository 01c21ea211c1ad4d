/*
 * Builds "(code)" from the last error, for example "(5)", followed by the system's description
 * when there is one.
 */
#include "plugin/ErrorText.h"

#include "platform/win/LastError.h"
#include "plugin/DecimalText.h"

std::string formatLastErrorText() {
  const std::uint32_t code = win::lastError();
  std::string text = "(";
  appendDecimal(text, code);
  text += ')';
  if (const auto description = win::systemErrorText(code)) text += *description;
  return text;
}
