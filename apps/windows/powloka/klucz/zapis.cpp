#include "klucz/zapis.hpp"

#include <cstdio>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

namespace axo {

Zapis::~Zapis() { wymaz(klucz); }

namespace {

using nlohmann::json;

// Wipes every string inside a parsed value, so the seed's Base64 text does not linger.
void wymaz_json(json& wartosc) {
  if (wartosc.is_string()) {
    wymaz(wartosc.get_ref<std::string&>());
  } else if (wartosc.is_structured()) {
    for (auto& element : wartosc) wymaz_json(element);
  }
}

struct WymazPrzyWyjsciu {
  json& wartosc;
  ~WymazPrzyWyjsciu() { wymaz_json(wartosc); }
};

bool tekst_lub_null(const json& obiekt, const char* nazwa, std::optional<std::string>& cel) {
  const auto it = obiekt.find(nazwa);
  if (it == obiekt.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  cel = it->get<std::string>();
  return true;
}

void dopisz_tekst_json(std::string& wynik, std::string_view tekst) {
  wynik.push_back('"');
  for (const char c : tekst) {
    switch (c) {
      case '"':
        wynik += "\\\"";
        break;
      case '\\':
        wynik += "\\\\";
        break;
      case '\n':
        wynik += "\\n";
        break;
      case '\r':
        wynik += "\\r";
        break;
      case '\t':
        wynik += "\\t";
        break;
      case '\b':
        wynik += "\\b";
        break;
      case '\f':
        wynik += "\\f";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char kod[7];
          std::snprintf(kod, sizeof kod, "\\u%04x", static_cast<unsigned>(c));
          wynik += kod;
        } else {
          wynik.push_back(c);
        }
    }
  }
  wynik.push_back('"');
}

void dopisz_opcjonalny(std::string& wynik, const std::optional<std::string>& wartosc) {
  if (wartosc) {
    dopisz_tekst_json(wynik, *wartosc);
  } else {
    wynik += "null";
  }
}

}  // namespace

std::optional<Zapis> zapis_z_tekstu(std::string_view tekst) {
  // One set of member names per open object; a name seen twice in the same object fails.
  std::vector<std::set<std::string>> nazwy;
  bool powtorzenie = false;
  const json::parser_callback_t sprawdz = [&](int, json::parse_event_t zdarzenie, json& wartosc) {
    switch (zdarzenie) {
      case json::parse_event_t::object_start:
        nazwy.emplace_back();
        break;
      case json::parse_event_t::object_end:
        if (!nazwy.empty()) nazwy.pop_back();
        break;
      case json::parse_event_t::key:
        if (!nazwy.empty() && !nazwy.back().insert(wartosc.get<std::string>()).second) {
          powtorzenie = true;
        }
        break;
      default:
        break;
    }
    return true;
  };

  json dokument = json::parse(tekst.begin(), tekst.end(), sprawdz, /*allow_exceptions=*/false);
  WymazPrzyWyjsciu wymazanie{dokument};
  if (powtorzenie || dokument.is_discarded() || !dokument.is_object()) return std::nullopt;

  Zapis zapis;
  const auto klucz = dokument.find("klucz");
  if (klucz == dokument.end() || !klucz->is_string()) return std::nullopt;
  zapis.klucz = klucz->get_ref<const std::string&>();
  if (!tekst_lub_null(dokument, "deviceId", zapis.deviceId) ||
      !tekst_lub_null(dokument, "nazwa", zapis.nazwa) ||
      !tekst_lub_null(dokument, "poziom", zapis.poziom)) {
    return std::nullopt;
  }
  if (const auto utworzono = dokument.find("utworzono"); utworzono != dokument.end()) {
    if (!utworzono->is_string()) return std::nullopt;
    zapis.utworzono = utworzono->get<std::string>();
  }
  return zapis;
}

TajnyTekst zapis_na_tekst(const Zapis& zapis) {
  TajnyTekst wynik;
  std::string& t = wynik.tekst();
  // Reserve generously so that appending never reallocates and leaves an unwiped copy behind.
  t.reserve(96 +
            6 * (zapis.klucz.size() + zapis.utworzono.size() + zapis.deviceId.value_or("").size() +
                 zapis.nazwa.value_or("").size() + zapis.poziom.value_or("").size()));
  t += "{\"klucz\":";
  dopisz_tekst_json(t, zapis.klucz);
  t += ",\"deviceId\":";
  dopisz_opcjonalny(t, zapis.deviceId);
  t += ",\"nazwa\":";
  dopisz_opcjonalny(t, zapis.nazwa);
  t += ",\"poziom\":";
  dopisz_opcjonalny(t, zapis.poziom);
  t += ",\"utworzono\":";
  dopisz_tekst_json(t, zapis.utworzono);
  t += "}";
  return wynik;
}

}  // namespace axo
