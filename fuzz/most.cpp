// The bridge's command table under arbitrary calls: a command name, a line feed, then the JSON
// arguments. Preparing a call never throws; a prepared call of the key commands runs against an
// in-memory store, and `podpisz_tekst` signs exactly the texts of the three protocol shapes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "klucz/magazyn_pamieci.hpp"
#include "klucz/teksty_protokolu.hpp"
#include "klucz/tozsamosc.hpp"
#include "lib/most/dyspozytor.hpp"
#include "lib/most/polecenia.hpp"

namespace {

axo::Stan& stan() {
  static axo::Stan* s = [] {
    auto* nowy = std::make_unique<axo::Stan>().release();
    nowy->magazyn = std::make_unique<axo::MagazynPamieci>();
    nowy->zgoda = std::make_unique<axo::ZgodaAtrapa>();
    nowy->ustawienia.wartosc.coreUrl = "https://rdzen.example";
    axo::zapewnij_klucz(*nowy);  // a key from the start, so every signature can be made
    return nowy;
  }();
  return *s;
}

// Commands whose effects stay in memory; the rest reach files or windows.
bool bezpieczne(std::string_view nazwa) {
  return nazwa == "konfiguracja" || nazwa == "stan_urzadzenia" || nazwa == "tozsamosc_wczytaj" ||
         nazwa == "klucz_utworz" || nazwa == "tozsamosc_zapisz" || nazwa == "podpisz_tekst" ||
         nazwa == "rdzen_podpisz_wyzwanie" || nazwa == "ustaw_przesuniecie_zegara" ||
         nazwa == "pusty";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dane, std::size_t rozmiar) {
  static const axo::most::Dyspozytor dyspozytor = axo::most::polecenia_powloki();
  const std::string_view wejscie(reinterpret_cast<const char*>(dane), rozmiar);
  const auto podzial = wejscie.find('\n');
  const std::string_view nazwa = wejscie.substr(0, podzial);
  const std::string_view tekst_argumentow =
      podzial == std::string_view::npos ? std::string_view() : wejscie.substr(podzial + 1);
  const auto argumenty = nlohmann::json::parse(tekst_argumentow, nullptr, false);
  if (argumenty.is_discarded()) return 0;

  auto przygotowane = dyspozytor.przygotuj(nazwa, argumenty);
  auto* wywolanie = std::get_if<axo::most::Wywolanie>(&przygotowane);
  if (wywolanie == nullptr || !bezpieczne(wywolanie->nazwa())) return 0;

  axo::most::Kontekst kontekst{stan(), "main"};
  const auto odpowiedz = wywolanie->wykonaj(kontekst);
  if (wywolanie->nazwa() == "podpisz_tekst") {
    const auto& tekst = argumenty.at("tekst").get_ref<const std::string&>();
    if (odpowiedz.sukces != axo::tekst_protokolu(tekst)) std::abort();
  }
  return 0;
}
