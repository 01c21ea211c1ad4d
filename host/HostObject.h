#pragma once
// The page's `host` object: what a person or the browser would otherwise
// do around the page (the script's arguments, ending the run, local files,
// seeding the registry stand-in).

#include <string>
#include <vector>

namespace qvhost {

class ScriptEngine;

void installHostObject(ScriptEngine& engine, const std::vector<std::string>& args);

}  // namespace qvhost
