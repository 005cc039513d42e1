#pragma once
// A command's own failure: the Polish text sent back to the page as the error.

#include <stdexcept>
#include <string>

namespace axo {

class BladPolecenia : public std::runtime_error {
 public:
  explicit BladPolecenia(const std::string& tekst) : std::runtime_error(tekst) {}
};

}  // namespace axo
