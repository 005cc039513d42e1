#pragma once
// The contract between the local core's server (transport, signatures, routing, events) and the
// modules that own the assistant's data. The server verifies every request before a handler runs
// and hands the handler a parsed, trusted request.

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace axo::rdzen {

struct Zadanie {
  std::string metoda;                      // upper case: GET, POST, PUT, DELETE
  std::string sciezka;                     // path without the query, as sent
  std::map<std::string, std::string> zapytanie;  // query parameters, percent-decoded
  std::vector<std::string> parametry;      // path parameters matched by {…}, percent-decoded
  std::string surowe_cialo;                // body bytes as received
  nlohmann::json cialo;                    // parsed body; null when the body is empty
  std::string urzadzenie;                  // verified device id
  std::string poziom;                      // "full" or "browser"
  std::int64_t teraz = 0;                  // the core's clock, Unix seconds
};

struct Odpowiedz {
  int status = 200;
  nlohmann::json cialo = nlohmann::json::object();
  // For files served as they are (release files): when set, sent instead of `cialo`.
  std::string surowa_tresc;
  std::string typ_tresci;  // content type of surowa_tresc
};

// Thrown by handlers; the server answers with {"code": kod, "message": wiadomosc}.
class BladApi : public std::runtime_error {
 public:
  BladApi(int status, std::string kod, std::string wiadomosc)
      : std::runtime_error(wiadomosc), status(status), kod(std::move(kod)) {}
  int status;
  std::string kod;
};

// Publishes an event envelope to every connected device with the next sequence number.
class Publikator {
 public:
  virtual ~Publikator() = default;
  virtual void opublikuj(const std::string& typ, const nlohmann::json& dane) = 0;
};

using Obsluga = std::function<Odpowiedz(const Zadanie&)>;

// A route: method and pattern such as "/api/decyzje/{}/pokaz-w-sesji"; each {} matches one
// path segment and is handed to the handler in Zadanie::parametry.
struct Trasa {
  std::string metoda;
  std::string wzorzec;
  Obsluga obsluga;
  bool tylko_pelny_dostep = false;  // "browser" devices get E_FORBIDDEN
  bool bez_podpisu = false;         // served without signature checks (release files)
};

}  // namespace axo::rdzen
