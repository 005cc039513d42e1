#pragma once
// The one user setting kept on disk: the core address.

#include <string>

namespace axo {

struct Ustawienia {
  std::string coreUrl;
};

}  // namespace axo
