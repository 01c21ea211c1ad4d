#pragma once
// The extended parameter forms are read by the MIME library itself, which
// needs them for its own parameters (boundary*, charset*).
#include "mail/mime/ExtendedParameter.h"
