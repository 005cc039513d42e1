#pragma once
// The command table of the bridge and the conversion of a call's JSON arguments.
//
// A call names a command exactly and carries a JSON object of named arguments. Each declared
// argument is taken from that object and converted to its type; a missing or mistyped one
// rejects the call with a text naming the command and the argument, members that are not
// declared are ignored. The command itself runs later, on the thread the table names, and every
// exception it throws becomes the call's error text.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/stan.hpp"

namespace axo::most {

enum class Typ {
  tekst,           // JSON string
  logiczny,        // JSON true or false
  calkowity,       // JSON integer that fits in 64 signed bits
  tekst_lub_brak,  // JSON string, null or absent
};

// Where a command runs: the event-loop thread, or a worker of the pool (for commands that wait on
// the network).
enum class Watek { petla, pula };

struct OpisArgumentu {
  std::string nazwa;
  Typ typ;
};

// Arguments of one call after conversion. Reading an undeclared name or the wrong type is a
// programming error and throws std::logic_error (turned into an error text like any other).
class Argumenty {
 public:
  using Wartosc = std::variant<std::string, bool, std::int64_t, std::optional<std::string>>;

  void ustaw(std::string nazwa, Wartosc wartosc);
  const std::string& tekst(std::string_view nazwa) const;
  bool logiczny(std::string_view nazwa) const;
  std::int64_t calkowity(std::string_view nazwa) const;
  const std::optional<std::string>& tekst_lub_brak(std::string_view nazwa) const;

 private:
  const Wartosc& znajdz(std::string_view nazwa) const;
  std::map<std::string, Wartosc, std::less<>> wartosci_;
};

// What a command is handed besides its arguments: the shared state and the calling window.
struct Kontekst {
  Stan& stan;
  std::string etykieta;  // label of the calling window
};

// A command returns its JSON result (null for none) or throws; BladPolecenia carries its
// Polish text.
using Funkcja = std::function<nlohmann::ordered_json(Kontekst&, const Argumenty&)>;

struct Polecenie {
  std::string nazwa;
  std::vector<OpisArgumentu> argumenty;
  Watek watek = Watek::petla;
  Funkcja funkcja;
};

// Answer to a call: the result serialised as JSON text, or the error text.
struct Odpowiedz {
  bool sukces = false;
  std::string tresc;  // JSON text on success, plain error text on failure
};

// A call whose command was found and whose arguments were converted.
class Wywolanie {
 public:
  Wywolanie(const Polecenie& polecenie, Argumenty argumenty)
      : polecenie_(&polecenie), argumenty_(std::move(argumenty)) {}

  const std::string& nazwa() const { return polecenie_->nazwa; }
  Watek watek() const { return polecenie_->watek; }
  // Runs the command; never throws.
  Odpowiedz wykonaj(Kontekst& kontekst) const noexcept;

 private:
  const Polecenie* polecenie_;  // owned by the Dyspozytor, which outlives its calls
  Argumenty argumenty_;
};

class Dyspozytor {
 public:
  // Adds a command; a second command of the same name replaces the first.
  void dodaj(Polecenie polecenie);
  bool zawiera(std::string_view nazwa) const;
  // Every command by name (the command manifest is written from it).
  const std::map<std::string, Polecenie, std::less<>>& polecenia() const { return polecenia_; }

  // Finds the command and converts the arguments (null counts as an empty object). On failure
  // answers the bridge's error text. Never throws.
  std::variant<Wywolanie, std::string> przygotuj(std::string_view nazwa,
                                                 const nlohmann::json& argumenty) const noexcept;

  // Prepares and runs in one step on the calling thread, whatever the command's thread.
  Odpowiedz wywolaj(std::string_view nazwa, const nlohmann::json& argumenty,
                    Kontekst& kontekst) const noexcept;

 private:
  std::map<std::string, Polecenie, std::less<>> polecenia_;
};

// Serialises a result for the page; invalid UTF-8 in strings is replaced, never thrown.
std::string do_tekstu(const nlohmann::ordered_json& wynik);

}  // namespace axo::most
