#pragma once
// The type information a dual interface hands out through
// IDispatch::GetTypeInfo: the interface's name and help string, and the
// name and help string of each member, as the module's type library
// declares them.  Script hosts and object browsers show these texts.

#include <string>
#include <vector>

#include "platform/com/Com.h"

namespace win {

struct TypeInfoMember {
  DISPID id = 0;
  std::u16string name;
  std::u16string help;
};

// A new type-information object with one reference.
HRESULT CreateTypeInfo(std::u16string name, std::u16string help, std::vector<TypeInfoMember> members,
                       ITypeInfo** out);

}  // namespace win
