#pragma once
// The administration client used by the command line: finds the running server through the
// file it keeps in the data directory and calls its loopback endpoint with the token.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

namespace axo::rdzen {

// The server is not running (no administration file, or nobody listens at its address).
class BrakSerwera : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An answer of the endpoint outside 200–299, with its message.
class BladAdministracji : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// POSTs `cialo` to /admin/<polecenie>; answers the parsed JSON answer.
nlohmann::json wywolaj_administracje(const std::filesystem::path& katalog,
                                     const std::string& polecenie, const nlohmann::json& cialo);

}  // namespace axo::rdzen
