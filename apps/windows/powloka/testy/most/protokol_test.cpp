// The bridge's messages and the calling window's operations, without any web view.

#include "lib/most/protokol.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platforma/aplikacja.hpp"
#include "testy/wspolne/aplikacja_testowa.hpp"

namespace axo::most {
namespace {

using nlohmann::json;

TEST(ProtokolMostu, OdczytujeWywolaniaIOdrzucaInneTeksty) {
  auto w = odczytaj_wywolanie(R"({"id":7,"polecenie":"konfiguracja","argumenty":{"a":1}})");
  EXPECT_FALSE(w.blad.has_value());
  EXPECT_EQ(w.id, "7");
  EXPECT_EQ(w.nazwa, "konfiguracja");
  EXPECT_EQ(w.argumenty, json({{"a", 1}}));

  w = odczytaj_wywolanie(R"({"polecenie":"x","id":"7"})");  // a text id is not a call number
  EXPECT_EQ(w.id, "null");
  EXPECT_TRUE(w.argumenty.is_null());

  for (const char* zly : {"", "[]", "nie json", R"({"id":3})", R"({"id":3,"polecenie":5})"}) {
    SCOPED_TRACE(zly);
    w = odczytaj_wywolanie(zly);
    EXPECT_EQ(w.blad, "Nieprawidłowe wywołanie mostu");
    EXPECT_EQ(w.id, "null");
  }
}

TEST(ProtokolMostu, OdpowiedziToJsonZNumeremWywolania) {
  EXPECT_EQ(json::parse(odpowiedz_sukces("4", R"({"b":[1]})")),
            json({{"id", 4}, {"ok", true}, {"wynik", {{"b", {1}}}}}));
  EXPECT_EQ(json::parse(odpowiedz_blad("null", "zły \"tekst\"\n")),
            json({{"id", nullptr}, {"ok", false}, {"blad", "zły \"tekst\"\n"}}));
}

TEST(ProtokolMostu, ArgumentyZadaniaHttp) {
  auto z = zadanie_http(
      {{"url", "https://r/api"},
       {"metoda", "POST"},
       {"naglowki", json::array({json::array({"X-A", "1"}), json::array({"X-B", "2"})})},
       {"cialo", "AAH/"}});
  ASSERT_TRUE(std::holds_alternative<ZadanieHttp>(z));
  const auto& zadanie = std::get<ZadanieHttp>(z);
  EXPECT_EQ(zadanie.url, "https://r/api");
  EXPECT_EQ(zadanie.metoda, "POST");
  EXPECT_EQ(zadanie.naglowki, (Naglowki{{"X-A", "1"}, {"X-B", "2"}}));
  EXPECT_EQ(zadanie.cialo, std::string("\x00\x01\xff", 3));

  z = zadanie_http({{"url", "https://r/"}, {"naglowki", nullptr}, {"cialo", nullptr}});
  ASSERT_TRUE(std::holds_alternative<ZadanieHttp>(z));
  EXPECT_EQ(std::get<ZadanieHttp>(z).metoda, "GET");
  EXPECT_FALSE(std::get<ZadanieHttp>(z).cialo.has_value());

  const json zle[] = {
      json::array(),
      json::object(),
      {{"url", 5}},
      {{"url", "u"}, {"metoda", 1}},
      {{"url", "u"}, {"naglowki", json::array({json::array({"X-A"})})}},
      {{"url", "u"}, {"naglowki", {{"X-A", "1"}}}},  // an object, not a list of pairs
      {{"url", "u"}, {"naglowki", "X-A: 1"}},
      {{"url", "u"}, {"cialo", "AAE"}},   // padding missing
      {{"url", "u"}, {"cialo", "AAF="}},  // trailing bits set
  };
  for (const auto& argumenty : zle) {
    SCOPED_TRACE(argumenty.dump());
    z = zadanie_http(argumenty);
    ASSERT_TRUE(std::holds_alternative<std::string>(z));
    EXPECT_EQ(std::get<std::string>(z),
              "operacja http:wyslij: nieprawidłowe argumenty (url, metoda, naglowki, cialo)");
  }
}

// Records the window operations it is asked for.
class AplikacjaZapisujaca final : public testy::AplikacjaTestowa {
 public:
  std::vector<std::string> wywolania;
  bool zmaksymalizowane = false;

  bool okno_istnieje(std::string_view) override { return true; }
  void minimalizuj_okno(std::string_view e) override { zapisz("minimalizuj", e); }
  void przelacz_maksymalizacje(std::string_view e) override { zapisz("maksymalizuj", e); }
  bool czy_zmaksymalizowane(std::string_view) override { return zmaksymalizowane; }
  void zamknij_okno(std::string_view e) override { zapisz("zamknij", e); }
  void rozpocznij_przeciaganie(std::string_view e, int przycisk) override {
    zapisz("przeciagnij " + std::to_string(przycisk), e);
  }

 private:
  void zapisz(const std::string& co, std::string_view etykieta) {
    wywolania.push_back(co + " " + std::string(etykieta));
  }
};

TEST(ProtokolMostu, OperacjeOknaIdaPrzezAplikacjeDlaOknaWolajacego) {
  AplikacjaZapisujaca app;
  struct Przypadek {
    const char* nazwa;
    json argumenty;
    bool sukces;
    const char* tresc;
  };
  const Przypadek przypadki[] = {
      {"okno:minimalizuj", nullptr, true, "null"},
      {"okno:przelacz_maksymalizacje", nullptr, true, "null"},
      {"okno:zamknij", nullptr, true, "null"},
      {"okno:przeciagnij", {{"przycisk", 1}}, true, "null"},
      {"okno:przeciagnij",
       {{"przycisk", 0}},
       false,
       "operacja okno:przeciagnij: argument przycisk musi być numerem przycisku myszy (1–5)"},
      {"okno:przeciagnij",
       {{"przycisk", "1"}},
       false,
       "operacja okno:przeciagnij: argument przycisk musi być numerem przycisku myszy (1–5)"},
      {"okno:przeciagnij", nullptr, false,
       "operacja okno:przeciagnij: argument przycisk musi być numerem przycisku myszy (1–5)"},
      {"okno:obroc", nullptr, false, "Nieznana operacja okna: okno:obroc"},
  };
  for (const auto& p : przypadki) {
    SCOPED_TRACE(p.nazwa);
    const auto o = operacja_okna(&app, "pomocnik", p.nazwa, p.argumenty);
    EXPECT_EQ(o.sukces, p.sukces);
    EXPECT_EQ(o.tresc, p.tresc);
  }
  EXPECT_EQ(app.wywolania,
            (std::vector<std::string>{"minimalizuj pomocnik", "maksymalizuj pomocnik",
                                      "zamknij pomocnik", "przeciagnij 1 pomocnik"}));
  app.zmaksymalizowane = true;
  EXPECT_EQ(operacja_okna(&app, "main", "okno:czy_zmaksymalizowane", nullptr).tresc, "true");
  const auto bez_aplikacji = operacja_okna(nullptr, "main", "okno:minimalizuj", nullptr);
  EXPECT_FALSE(bez_aplikacji.sukces);
  EXPECT_EQ(bez_aplikacji.tresc, "Okno strony jest niedostępne");
}

}  // namespace
}  // namespace axo::most
