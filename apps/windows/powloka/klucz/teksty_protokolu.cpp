/*
 * Builds the request and challenge texts line by line and recognises the shapes the device may
 * sign. The builders and tekst_protokolu must agree on header and line count, so a line added to
 * one needs the count changed in the other.
 */
#include "klucz/teksty_protokolu.hpp"

#include <algorithm>
#include <array>

#include "klucz/kryptografia.hpp"

namespace axo {

bool tekst_protokolu(std::string_view tekst) {
  // Without a line feed, find gives npos and substr takes the whole text; its single piece then
  // matches no shape.
  const std::size_t koniec_pierwszej = tekst.find('\n');
  const std::string_view pierwsza = tekst.substr(0, koniec_pierwszej);
  // Six line feeds make the seven pieces of a request text.
  const auto kawalki = static_cast<std::size_t>(std::count(tekst.begin(), tekst.end(), '\n')) + 1;
  return (pierwsza == NAGLOWEK_ZADANIA && kawalki == 7) ||
         (pierwsza == NAGLOWEK_POTWIERDZENIA && kawalki == 5) ||
         (pierwsza == NAGLOWEK_WYZWANIA && kawalki == 3);
}

std::string tekst_zadania(std::string_view metoda, std::string_view cel,
                          std::string_view skrot_ciala, std::int64_t znacznik,
                          std::string_view nonce, std::string_view urzadzenie) {
  // Kept in a named string because the list below holds only views of it.
  const std::string sekundy = std::to_string(znacznik);
  std::string tekst(NAGLOWEK_ZADANIA);
  for (const std::string_view linia :
       {metoda, cel, skrot_ciala, std::string_view(sekundy), nonce, urzadzenie}) {
    tekst.push_back('\n');
    tekst.append(linia);
  }
  return tekst;
}

std::string tekst_wyzwania(std::string_view nonce, std::string_view urzadzenie) {
  std::string tekst(NAGLOWEK_WYZWANIA);
  tekst.push_back('\n');
  tekst.append(nonce);
  tekst.push_back('\n');
  tekst.append(urzadzenie);
  return tekst;
}

std::string nowy_nonce() {
  std::array<std::uint8_t, 24> bajty{};
  losowe_bajty(bajty);
  return base64_url(bajty);
}

}  // namespace axo
