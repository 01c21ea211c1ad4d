#pragma once
// Whether a module file still holds the bytes its build made.
//
// A module file of the right size whose blocks were zeroed (a crash during
// an install or an update leaves such files) passes every check of its
// headers, and the loader then dies inside dlopen.  So the build writes
// each module's SHA-1 beside it (the module's name followed by
// QV_MODULE_DIGEST_SUFFIX, 40 lower-case hexadecimal digits and a line
// end), and a module is loaded only when its bytes give that digest.
//
// Reading a module of a few megabytes costs a few milliseconds, once per
// load: a bridge loads its module on its first member call and keeps it.
// As with the header checks, the file could still be replaced between the
// check and the load; whoever may write into the plug-in's folder may put
// any library there anyway.

#include <string>

namespace moduledigest {

// True when the module at `modulePath` (UTF-8) has a well-formed digest
// beside it and its bytes give that digest.  False otherwise: with the last
// error ENOEXEC for a digest that is missing, malformed or different, or
// the error that reading the module gave.
bool matches(const std::string& modulePath);

}  // namespace moduledigest
