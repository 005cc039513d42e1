/*
 * Opens two auxiliary windows: pomocnik near the pointer, given the selected text, and przybornik
 * at the right edge of the main monitor, where a call that finds it open closes it. The _w_tle
 * functions each put the work on a background thread through their own Kolejka, and the task looks
 * up the current application when it runs. Positions come from pure functions fed with what
 * OknaPomocnicze reports.
 */
#include "lib/pomocnik.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <variant>

#include <nlohmann/json.hpp>

#include "klucz/utf8.hpp"
#include "lib/most/dyspozytor.hpp"

namespace axo {

namespace {

// Signed 64-bit arithmetic, so neither a monitor at negative coordinates nor a window wider than
// the monitor can wrap.
std::int32_t przytnij_os(std::int64_t pozycja, std::int64_t poczatek, std::int64_t dlugosc,
                         std::int64_t okno) {
  // The end limit is applied first and the start last, so an oversized window keeps its start on
  // the monitor. On a monitor from -1920, 1920 long, a 400 wide window wanted at -100 lands at
  // -400, and a 2000 wide one at -1920.
  return static_cast<std::int32_t>(
      std::max(std::min(pozycja, poczatek + dlugosc - okno), poczatek));
}

// Runs `zadanie` on background threads so that a run never overlaps another of the same kind.
// With `scalaj`, requests arriving during a run collapse into one further run; otherwise each one
// runs in turn.
class Kolejka {
 public:
  explicit Kolejka(bool scalaj) : scalaj_(scalaj) {}

  void zlec(std::function<void()> zadanie) {
    {
      std::lock_guard zamek(blokada_);
      if (trwa_) {
        // The new zadanie is dropped and the running thread repeats its own, so calls on one queue
        // must pass equivalent work. Three requests during a run give one more run with scalaj,
        // three without.
        oczekujace_ = scalaj_ ? 1 : oczekujace_ + 1;
        return;
      }
      trwa_ = true;
    }
    std::thread([this, zadanie = std::move(zadanie)] {
      for (;;) {
        zadanie();
        std::lock_guard zamek(blokada_);
        // Checked and cleared under one lock, so a new request is either counted here or finds
        // trwa_ false and starts a thread.
        if (oczekujace_ == 0) {
          trwa_ = false;
          return;
        }
        --oczekujace_;
      }
    }).detach();
  }

 private:
  const bool scalaj_;
  std::mutex blokada_;
  bool trwa_ = false;
  int oczekujace_ = 0;
};

template <typename Funkcja>
void dla_biezacej_aplikacji(Funkcja&& funkcja) {
  Aplikacja* app = aplikacja();
  if (app == nullptr) return;
  OknaPomocnicze* okna = app->okna_pomocnicze();
  if (okna == nullptr) return;
  funkcja(*app, *okna);
}

}  // namespace

Punkt polozenie_pomocnika(Punkt wskaznik, std::optional<Prostokat> monitor,
                          std::optional<Rozmiar> okno) {
  const std::int64_t x = std::int64_t{wskaznik.x} + kOdstepPomocnikaX;
  const std::int64_t y = std::int64_t{wskaznik.y} + kOdstepPomocnikaY;
  if (!monitor || !okno) {
    return {static_cast<std::int32_t>(std::min<std::int64_t>(x, INT32_MAX)),
            static_cast<std::int32_t>(std::min<std::int64_t>(y, INT32_MAX))};
  }
  return {przytnij_os(x, monitor->x, monitor->szerokosc, okno->szerokosc),
          przytnij_os(y, monitor->y, monitor->wysokosc, okno->wysokosc)};
}

std::optional<Punkt> polozenie_przybornika(std::optional<Prostokat> monitor,
                                           std::optional<Rozmiar> okno) {
  if (!monitor || !okno) return std::nullopt;
  // A 300 by 600 window on a 1920 by 1080 monitor at (0, 0) goes to x = 1620, y = 240.
  const std::int64_t x = std::int64_t{monitor->x} + monitor->szerokosc - okno->szerokosc;
  const std::int64_t y =
      std::int64_t{monitor->y} + (std::int64_t{monitor->wysokosc} - okno->wysokosc) / 2;
  return Punkt{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
}

std::string przytnij_zaznaczenie(std::string_view tekst) {
  return utf8::pierwsze(tekst, kMaksDlugoscZaznaczenia);
}

void pokaz_pomocnika(Aplikacja& aplikacja, OknaPomocnicze& okna) {
  aplikacja.dopisz_do_dziennika("pomocnik: start");

  // The selection is read and stored before the window is created, so the state holds the new text
  // even when creation fails.
  std::string tekst = przytnij_zaznaczenie(okna.zaznaczenie());
  if (const auto stan = aplikacja.stan()) {
    std::lock_guard zamek(stan->zaznaczenie.blokada);
    stan->zaznaczenie.wartosc = tekst;
  }

  const Punkt wskaznik = okna.pozycja_wskaznika().value_or(kZastepczyWskaznik);
  const auto utworzenie = okna.utworz_okno_pomocnicze(kKonfiguracjaPomocnika);
  if (const auto* blad = std::get_if<std::string>(&utworzenie)) {
    aplikacja.dopisz_do_dziennika("pomocnik: nie utworzono okna: " + *blad);
    return;
  }

  const auto etykieta = kKonfiguracjaPomocnika.etykieta;
  okna.przesun_okno(etykieta, polozenie_pomocnika(wskaznik, okna.monitor_w_punkcie(wskaznik),
                                                  okna.rozmiar_zewnetrzny(etykieta)));
  okna.pokaz_okno_pomocnicze(etykieta, true);
  // Sent whether the window is new or already existed, so an open one is told of the new text too.
  aplikacja.wyslij_zdarzenie(kZdarzenieZaznaczenia, most::do_tekstu(nlohmann::ordered_json(tekst)),
                             etykieta);
  aplikacja.dopisz_do_dziennika("pomocnik: okno pokazane");
}

void przelacz_przybornik(Aplikacja& aplikacja, OknaPomocnicze& okna) {
  aplikacja.dopisz_do_dziennika("przybornik: start");
  const auto etykieta = kKonfiguracjaPrzybornika.etykieta;
  const auto utworzenie = okna.utworz_okno_pomocnicze(kKonfiguracjaPrzybornika);
  if (const auto* blad = std::get_if<std::string>(&utworzenie)) {
    aplikacja.dopisz_do_dziennika("przybornik: nie utworzono okna: " + *blad);
    return;
  }
  // An existing window makes this call the closing half of the toggle.
  if (std::get<Utworzenie>(utworzenie) == Utworzenie::istnialo) {
    aplikacja.zamknij_okno(etykieta);
    return;
  }
  if (const auto polozenie =
          polozenie_przybornika(okna.monitor_glowny(), okna.rozmiar_zewnetrzny(etykieta))) {
    okna.przesun_okno(etykieta, *polozenie);
  }
  okna.pokaz_okno_pomocnicze(etykieta, false);
}

void otworz_pomocnika_w_tle() {
  static Kolejka kolejka(true);
  kolejka.zlec([] { dla_biezacej_aplikacji(pokaz_pomocnika); });
}

void przelacz_przybornik_w_tle() {
  // Toggles must not be merged: two quick calls have to open and then close, and a single run
  // would leave the window open.
  static Kolejka kolejka(false);
  kolejka.zlec([] { dla_biezacej_aplikacji(przelacz_przybornik); });
}

}  // namespace axo
