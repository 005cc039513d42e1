#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lib/pomocnik.hpp"
#include "testy/wspolne/aplikacja_testowa.hpp"

namespace axo {
namespace {

TEST(PolozeniePomocnika, Tabela) {
  struct Przypadek {
    const char* opis;
    Punkt wskaznik;
    std::optional<Prostokat> monitor;
    std::optional<Rozmiar> okno;
    Punkt wynik;
  };
  const Rozmiar okno{340, 260};
  const Przypadek przypadki[] = {
      {"room to spare", {100, 100}, Prostokat{0, 0, 1920, 1080}, okno, {112, 116}},
      {"bottom-right corner of 800x600", {799, 599}, Prostokat{0, 0, 800, 600}, okno, {460, 340}},
      {"monitor left of the primary one",
       {-5, 1070},
       Prostokat{-1920, 0, 1920, 1080},
       okno,
       {-340, 820}},
      {"near the left edge of a monitor at negative coordinates",
       {-1920, -300},
       Prostokat{-1920, -300, 1920, 1080},
       okno,
       {-1908, -284}},
      {"window wider and taller than the monitor: its top-left edge",
       {500, 300},
       Prostokat{0, 0, 320, 240},
       okno,
       {0, 0}},
      {"no monitor: unclamped", {1910, 1075}, std::nullopt, okno, {1922, 1091}},
      {"size unknown: unclamped",
       {1910, 1075},
       Prostokat{0, 0, 1920, 1080},
       std::nullopt,
       {1922, 1091}},
      {"pointer not read: the stand-in point",
       kZastepczyWskaznik,
       Prostokat{0, 0, 1920, 1080},
       okno,
       {212, 216}},
  };
  for (const auto& p : przypadki) {
    const Punkt wynik = polozenie_pomocnika(p.wskaznik, p.monitor, p.okno);
    EXPECT_EQ(wynik.x, p.wynik.x) << p.opis;
    EXPECT_EQ(wynik.y, p.wynik.y) << p.opis;
  }
}

TEST(PolozeniePrzybornika, Tabela) {
  const Rozmiar okno{64, 300};
  struct Przypadek {
    const char* opis;
    std::optional<Prostokat> monitor;
    std::optional<Rozmiar> okno;
    std::optional<Punkt> wynik;
  };
  const Przypadek przypadki[] = {
      {"800x600", Prostokat{0, 0, 800, 600}, okno, Punkt{736, 150}},
      {"odd difference rounds toward zero", Prostokat{0, 0, 800, 601}, okno, Punkt{736, 150}},
      {"taller window than monitor rounds toward zero", Prostokat{0, 0, 800, 299}, okno,
       Punkt{736, 0}},
      {"offset monitor", Prostokat{-1920, 100, 1920, 1080}, okno, Punkt{-64, 490}},
      {"no monitor", std::nullopt, okno, std::nullopt},
      {"no size", Prostokat{0, 0, 800, 600}, std::nullopt, std::nullopt},
  };
  for (const auto& p : przypadki) {
    const auto wynik = polozenie_przybornika(p.monitor, p.okno);
    ASSERT_EQ(wynik.has_value(), p.wynik.has_value()) << p.opis;
    if (wynik) {
      EXPECT_EQ(wynik->x, p.wynik->x) << p.opis;
      EXPECT_EQ(wynik->y, p.wynik->y) << p.opis;
    }
  }
}

TEST(PrzytnijZaznaczenie, LiczyZnakiNieBajty) {
  std::string dlugi;
  for (int i = 0; i < 9000; ++i) dlugi += "ż";  // two bytes each
  const std::string wynik = przytnij_zaznaczenie(dlugi);
  EXPECT_EQ(wynik.size(), 16000u);
  EXPECT_EQ(przytnij_zaznaczenie("krótki"), "krótki");
  std::string emoji;
  for (int i = 0; i < 8001; ++i) emoji += "\xF0\x9F\x98\x80";  // four bytes, one scalar value
  EXPECT_EQ(przytnij_zaznaczenie(emoji).size(), 32000u);
}

// The application and the platform as the routines see them, recording what was asked.
class Swiat final : public testy::AplikacjaTestowa, public OknaPomocnicze {
 public:
  std::shared_ptr<Stan> stan_ = std::make_shared<Stan>();
  std::mutex blokada;
  std::vector<std::string> dziennik;
  std::vector<std::string> zdarzenia;
  std::vector<std::string> zamkniete;
  std::vector<Punkt> przesuniecia;
  std::vector<std::pair<std::string, bool>> pokazane;
  std::atomic<int> utworzone{0};
  bool istnieje = false;
  std::string tekst = "wybrany tekst";
  std::optional<Punkt> wskaznik = Punkt{799, 599};
  std::optional<std::string> blad_tworzenia;
  std::chrono::milliseconds zwloka{0};

  std::shared_ptr<Stan> stan() const override { return stan_; }
  bool okno_istnieje(std::string_view) override { return istnieje; }
  void zamknij_okno(std::string_view e) override {
    std::lock_guard z(blokada);
    zamkniete.emplace_back(e);
    istnieje = false;
  }
  void wyslij_zdarzenie(std::string_view n, std::string_view d, std::string_view e) override {
    std::lock_guard z(blokada);
    zdarzenia.push_back(std::string(n) + " " + std::string(d) + " -> " + std::string(e));
  }
  void dopisz_do_dziennika(std::string_view t) override {
    std::lock_guard z(blokada);
    dziennik.emplace_back(t);
  }
  OknaPomocnicze* okna_pomocnicze() override { return this; }

  std::string zaznaczenie() override {
    std::this_thread::sleep_for(zwloka);
    return tekst;
  }
  std::optional<Punkt> pozycja_wskaznika() override { return wskaznik; }
  std::optional<Prostokat> monitor_w_punkcie(Punkt p) override {
    if (p.x >= 0 && p.y >= 0 && p.x < 800 && p.y < 600) return Prostokat{0, 0, 800, 600};
    return std::nullopt;
  }
  std::optional<Prostokat> monitor_glowny() override { return Prostokat{0, 0, 800, 600}; }
  WynikUtworzenia utworz_okno_pomocnicze(const KonfiguracjaOkna& k) override {
    if (blad_tworzenia) return *blad_tworzenia;
    std::lock_guard z(blokada);
    if (istnieje) return Utworzenie::istnialo;
    istnieje = true;
    ++utworzone;
    EXPECT_FALSE(k.widoczne);
    return Utworzenie::utworzono;
  }
  std::optional<Rozmiar> rozmiar_zewnetrzny(std::string_view e) override {
    return e == kOknoPomocnika ? Rozmiar{340, 260} : Rozmiar{64, 300};
  }
  void przesun_okno(std::string_view, Punkt p) override {
    std::lock_guard z(blokada);
    przesuniecia.push_back(p);
  }
  void pokaz_okno_pomocnicze(std::string_view e, bool skup) override {
    std::lock_guard z(blokada);
    pokazane.emplace_back(std::string(e), skup);
  }

  std::string biezace_zaznaczenie() {
    std::lock_guard z(stan_->zaznaczenie.blokada);
    return stan_->zaznaczenie.wartosc;
  }
};

TEST(PokazPomocnika, TworzyRazPotemUzywaPonownieIWysylaTekstZaKazdymRazem) {
  Swiat s;
  pokaz_pomocnika(s, s);
  s.tekst = "drugi \"cytat\"";
  s.wskaznik.reset();  // the pointer cannot be read: (200, 200) stands in
  pokaz_pomocnika(s, s);

  EXPECT_EQ(s.utworzone, 1);
  ASSERT_EQ(s.przesuniecia.size(), 2u);
  EXPECT_EQ(s.przesuniecia[0].x, 460);
  EXPECT_EQ(s.przesuniecia[0].y, 340);
  EXPECT_EQ(s.przesuniecia[1].x, 212);
  EXPECT_EQ(s.przesuniecia[1].y, 216);
  const std::vector<std::pair<std::string, bool>> pokazane{{"pomocnik", true}, {"pomocnik", true}};
  EXPECT_EQ(s.pokazane, pokazane);
  const std::vector<std::string> zdarzenia{
      "pomocnik:zaznaczenie \"wybrany tekst\" -> pomocnik",
      "pomocnik:zaznaczenie \"drugi \\\"cytat\\\"\" -> pomocnik"};
  EXPECT_EQ(s.zdarzenia, zdarzenia);
  EXPECT_EQ(s.biezace_zaznaczenie(), "drugi \"cytat\"");
  const std::vector<std::string> dziennik{"pomocnik: start", "pomocnik: okno pokazane",
                                          "pomocnik: start", "pomocnik: okno pokazane"};
  EXPECT_EQ(s.dziennik, dziennik);
}

TEST(PokazPomocnika, NieudaneUtworzenieZapisujeDziennikIZachowujeZaznaczenie) {
  Swiat s;
  s.blad_tworzenia = "brak ekranu";
  s.tekst = "";
  {
    std::lock_guard z(s.stan_->zaznaczenie.blokada);
    s.stan_->zaznaczenie.wartosc = "poprzednie";
  }
  pokaz_pomocnika(s, s);
  EXPECT_EQ(s.biezace_zaznaczenie(), "");  // an empty capture replaces the previous one too
  const std::vector<std::string> dziennik{"pomocnik: start",
                                          "pomocnik: nie utworzono okna: brak ekranu"};
  EXPECT_EQ(s.dziennik, dziennik);
  EXPECT_TRUE(s.zdarzenia.empty());
  EXPECT_TRUE(s.pokazane.empty());
}

TEST(PrzelaczPrzybornik, OtwieraPrzyKrawedziBezSkupieniaIZamykaZaDrugimRazem) {
  Swiat s;
  przelacz_przybornik(s, s);
  ASSERT_EQ(s.przesuniecia.size(), 1u);
  EXPECT_EQ(s.przesuniecia[0].x, 736);
  EXPECT_EQ(s.przesuniecia[0].y, 150);
  const std::vector<std::pair<std::string, bool>> pokazane{{"przybornik", false}};
  EXPECT_EQ(s.pokazane, pokazane);
  przelacz_przybornik(s, s);
  EXPECT_EQ(s.zamkniete, std::vector<std::string>{"przybornik"});
  przelacz_przybornik(s, s);
  EXPECT_EQ(s.utworzone, 2);
  EXPECT_EQ(s.dziennik.size(), 3u);
}

// Held shortcut: many openings at once through the background entry point end with one window,
// every run finished, and the last capture stored.
TEST(OtworzPomocnikaWTle, NakladajaceSieOtwarciaScalajaSie) {
  Swiat s;
  s.zwloka = std::chrono::milliseconds(30);
  biezaca_aplikacja_wskaznik().store(&s);
  for (int i = 0; i < 20; ++i) otworz_pomocnika_w_tle();
  const auto koniec = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::lock_guard z(s.blokada);
    // Runs fold together: 20 requests give at least 2 and fewer than 20 runs, all complete.
    const bool cisza = !s.dziennik.empty() && s.dziennik.back() == "pomocnik: okno pokazane";
    if (cisza || std::chrono::steady_clock::now() > koniec) break;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  biezaca_aplikacja_wskaznik().store(nullptr);
  std::lock_guard z(s.blokada);
  EXPECT_EQ(s.utworzone, 1);
  EXPECT_GE(s.zdarzenia.size(), 2u);
  EXPECT_LT(s.zdarzenia.size(), 20u);
  EXPECT_EQ(s.dziennik.back(), "pomocnik: okno pokazane");
}

}  // namespace
}  // namespace axo
