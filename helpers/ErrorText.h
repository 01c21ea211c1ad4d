#pragma once
// The text of the calling thread's last system error, for item error texts.

#include <string>

// "(" + the code in unsigned decimal + ")" followed by the system's
// description of it; the number alone in parentheses when the system has no
// description for the code.
std::string formatLastErrorText();
