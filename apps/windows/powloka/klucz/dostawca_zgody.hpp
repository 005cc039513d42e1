#pragma once
// Consent provider guarding creation and deletion of the device key.

#include <string>

namespace axo {

class DostawcaZgody {
 public:
  virtual ~DostawcaZgody() = default;
  virtual std::string nazwa() const = 0;
  virtual bool zapytaj(const std::string& pytanie) = 0;
};

// Shows nothing and answers yes to every prompt.
class ZgodaAtrapa final : public DostawcaZgody {
 public:
  std::string nazwa() const override { return "atrapa"; }
  bool zapytaj(const std::string&) override { return true; }
};

}  // namespace axo
