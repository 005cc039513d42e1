/*
 * Runs named commands for the page, with JSON arguments in and JSON text or an error text out.
 * dodaj registers a command with its declared arguments. przygotuj looks it up, checks and
 * converts those arguments, and gives either a Wywolanie or an error text; wykonaj then calls the
 * command's function. wywolaj does both steps in a row. Failures become texts in the answer, so
 * the command functions may throw.
 */
#include "lib/most/dyspozytor.hpp"

#include <exception>
#include <limits>
#include <stdexcept>
#include <utility>

#include "lib/blad_polecenia.hpp"

namespace axo::most {

namespace {

std::string przedrostek(std::string_view polecenie) {
  return "polecenie " + std::string(polecenie) + ": ";
}

// Worded to follow "argument <name> " in the message built by przygotuj.
std::string opis_typu(Typ typ) {
  switch (typ) {
    case Typ::tekst:
      return "musi być tekstem";
    case Typ::logiczny:
      return "musi być wartością logiczną";
    case Typ::calkowity:
      return "musi być liczbą całkowitą";
    case Typ::tekst_lub_brak:
      return "musi być tekstem albo null";
  }
  return "ma zły typ";
}

// The converted value, or nullopt when the member has the wrong type.
std::optional<Argumenty::Wartosc> przelicz(Typ typ, const nlohmann::json& wartosc) {
  switch (typ) {
    case Typ::tekst:
      if (wartosc.is_string()) return Argumenty::Wartosc{wartosc.get<std::string>()};
      return std::nullopt;
    case Typ::logiczny:
      if (wartosc.is_boolean()) return Argumenty::Wartosc{wartosc.get<bool>()};
      return std::nullopt;
    case Typ::calkowity:
      // The library reports unsigned numbers as integers too, so they are excluded here and get a
      // range check below. 9223372036854775807 still fits; one more is refused. A number such as
      // 3.0 is a floating-point value and is refused as well.
      if (wartosc.is_number_integer() && !wartosc.is_number_unsigned()) {
        return Argumenty::Wartosc{wartosc.get<std::int64_t>()};
      }
      if (wartosc.is_number_unsigned()) {
        const auto n = wartosc.get<std::uint64_t>();
        if (n <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
          return Argumenty::Wartosc{static_cast<std::int64_t>(n)};
        }
      }
      return std::nullopt;
    case Typ::tekst_lub_brak:
      // A present but empty optional: the argument is valid and holds no text, unlike the nullopt
      // that reports a wrong type.
      if (wartosc.is_null()) return Argumenty::Wartosc{std::optional<std::string>{}};
      if (wartosc.is_string()) {
        return Argumenty::Wartosc{std::optional<std::string>{wartosc.get<std::string>()}};
      }
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

void Argumenty::ustaw(std::string nazwa, Wartosc wartosc) {
  wartosci_.insert_or_assign(std::move(nazwa), std::move(wartosc));
}

const Argumenty::Wartosc& Argumenty::znajdz(std::string_view nazwa) const {
  const auto it = wartosci_.find(nazwa);
  if (it == wartosci_.end()) {
    // Reached when a command's function asks for a name it did not declare; wykonaj reports it as
    // an internal error.
    throw std::logic_error("argument niezadeklarowany: " + std::string(nazwa));
  }
  return it->second;
}

const std::string& Argumenty::tekst(std::string_view nazwa) const {
  // std::get throws when the declared type differs from the one asked for, so the accessor must
  // match the declaration.
  return std::get<std::string>(znajdz(nazwa));
}

bool Argumenty::logiczny(std::string_view nazwa) const { return std::get<bool>(znajdz(nazwa)); }

std::int64_t Argumenty::calkowity(std::string_view nazwa) const {
  return std::get<std::int64_t>(znajdz(nazwa));
}

const std::optional<std::string>& Argumenty::tekst_lub_brak(std::string_view nazwa) const {
  return std::get<std::optional<std::string>>(znajdz(nazwa));
}

std::string do_tekstu(const nlohmann::ordered_json& wynik) {
  // Compact output with non-ASCII characters left as they are. Invalid UTF-8 in a result is
  // replaced instead of making dump throw.
  return wynik.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Turning the result into text happens inside the try as well. BladPolecenia must be caught first,
// since it is also a std::exception and would otherwise get the internal error prefix.
Odpowiedz Wywolanie::wykonaj(Kontekst& kontekst) const noexcept {
  try {
    return {true, do_tekstu(polecenie_->funkcja(kontekst, argumenty_))};
  } catch (const BladPolecenia& blad) {
    return {false, blad.what()};
  } catch (const std::exception& blad) {
    return {false, przedrostek(nazwa()) + "błąd wewnętrzny: " + blad.what()};
  } catch (...) {
    return {false, przedrostek(nazwa()) + "błąd wewnętrzny"};
  }
}

void Dyspozytor::dodaj(Polecenie polecenie) {
  // Copied first because polecenie is moved in the same call. Adding a name again replaces the
  // earlier command.
  auto nazwa = polecenie.nazwa;
  polecenia_.insert_or_assign(std::move(nazwa), std::move(polecenie));
}

bool Dyspozytor::zawiera(std::string_view nazwa) const { return polecenia_.contains(nazwa); }

std::variant<Wywolanie, std::string> Dyspozytor::przygotuj(
    std::string_view nazwa, const nlohmann::json& argumenty) const noexcept {
  try {
    const auto it = polecenia_.find(nazwa);
    if (it == polecenia_.end()) return "Nieznane polecenie: " + std::string(nazwa);
    const Polecenie& polecenie = it->second;
    // Null is accepted and treated like an object with no members.
    if (!argumenty.is_null() && !argumenty.is_object()) {
      return przedrostek(nazwa) + "argumenty muszą być obiektem JSON";
    }
    Argumenty gotowe;
    // Goes through the declared arguments, so extra members in the JSON are ignored and the first
    // bad argument decides the error.
    for (const auto& opis : polecenie.argumenty) {
      const nlohmann::json* wartosc = nullptr;
      if (argumenty.is_object()) {
        const auto pole = argumenty.find(opis.nazwa);
        if (pole != argumenty.end()) wartosc = &*pole;
      }
      if (wartosc == nullptr) {
        // Only tekst_lub_brak may be left out, with the same result as an explicit null.
        if (opis.typ != Typ::tekst_lub_brak) {
          return przedrostek(nazwa) + "brak argumentu " + opis.nazwa;
        }
        gotowe.ustaw(opis.nazwa, std::optional<std::string>{});
        continue;
      }
      auto przeliczona = przelicz(opis.typ, *wartosc);
      if (!przeliczona) {
        return przedrostek(nazwa) + "argument " + opis.nazwa + " " + opis_typu(opis.typ);
      }
      gotowe.ustaw(opis.nazwa, std::move(*przeliczona));
    }
    return Wywolanie(polecenie, std::move(gotowe));
  } catch (const std::exception& blad) {
    return przedrostek(nazwa) + "błąd wewnętrzny: " + blad.what();
  }
}

Odpowiedz Dyspozytor::wywolaj(std::string_view nazwa, const nlohmann::json& argumenty,
                              Kontekst& kontekst) const noexcept {
  auto przygotowane = przygotuj(nazwa, argumenty);
  if (auto* blad = std::get_if<std::string>(&przygotowane)) return {false, std::move(*blad)};
  return std::get<Wywolanie>(przygotowane).wykonaj(kontekst);
}

}  // namespace axo::most
