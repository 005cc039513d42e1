/*
 * Defines the tray menu and carries out its entries. The identifiers tie the two together:
 * pozycje_menu puts them in the entries and obsluz_pozycje_menu compares against the same strings,
 * so a renamed one must change in both. Autostart also reaches the tray through the shared state,
 * whose item marks the "autostart" entry.
 */
#include "lib/menu_zasobnika.hpp"

#include <string>

#include "lib/autostart.hpp"
#include "lib/skroty.hpp"
#include "platforma/aplikacja.hpp"

namespace axo {

namespace {

class PozycjaAutostartuZasobnika final : public PozycjaAutostartu {
 public:
  explicit PozycjaAutostartuZasobnika(std::weak_ptr<Zasobnik> zasobnik)
      : zasobnik_(std::move(zasobnik)) {}
  void zaznacz(bool wlaczony) override {
    // Once the tray is gone the lock gives null and marking does nothing.
    if (auto zasobnik = zasobnik_.lock()) zasobnik->zaznacz("autostart", wlaczony);
  }

 private:
  std::weak_ptr<Zasobnik> zasobnik_;
};

}  // namespace

std::vector<PozycjaMenu> pozycje_menu(bool autostart) {
  using enum RodzajPozycji;
  // The tab sets the shortcut apart from the label. Separators have an empty identifier, which
  // matches no action.
  return {
      {"otworz", "Otwórz okno\t" + std::string(kSkrotOkna), zwykla, false},
      {"nowa", "Nowa rozmowa", zwykla, false},
      {"pomocnik", "Pomocnik przy kursorze\t" + std::string(kSkrotPomocnika), zwykla, false},
      {"przybornik", "Przybornik krawędzi", zwykla, false},
      {"", "", separator, false},
      {"autostart", "Uruchamiaj przy logowaniu", wyboru, autostart},
      {"wstrzymaj", "Wstrzymaj skróty globalne", wyboru, false},
      {"ustawienia", "Ustawienia", zwykla, false},
      {"", "", separator, false},
      {"wylacz", "Wyłącz awaryjnie", zwykla, false},
  };
}

void obsluz_pozycje_menu(Aplikacja& aplikacja, Zasobnik& zasobnik, std::string_view identyfikator) {
  if (identyfikator == "otworz") {
    aplikacja.pokaz_okno_glowne();
  } else if (identyfikator == "nowa" || identyfikator == "ustawienia") {
    // The window is shown before the event goes out. The event's data is JSON text, hence the
    // quotes inside the literals.
    aplikacja.pokaz_okno_glowne();
    aplikacja.wyslij_zdarzenie("nawigacja",
                               identyfikator == "nowa" ? "\"nowa-rozmowa\"" : "\"ustawienia\"",
                               kWszystkieOkna);
  } else if (identyfikator == "pomocnik") {
    uruchom_pomocnika(aplikacja);
  } else if (identyfikator == "przybornik") {
    uruchom_przybornik(aplikacja);
  } else if (identyfikator == "autostart") {
    // Decided from the system's state, not from the check mark, so a mark that went stale
    // (the entry was changed outside the program) is corrected.
    const auto stan = aplikacja.stan();
    if (!stan) return;
    Autostart& autostart = aplikacja.autostart();
    // A failed switch arrives as an exception and ends as a log line, so it does not leave the
    // menu handler. An unreadable state counts as off, so the click then tries to switch autostart
    // on.
    try {
      autostart_ustaw(autostart, *stan, !autostart_stan(autostart),
                      [&aplikacja](std::string_view w) { aplikacja.dopisz_do_dziennika(w); });
    } catch (const std::exception& blad) {
      aplikacja.dopisz_do_dziennika(std::string("autostart: błąd ") + blad.what());
    }
  } else if (identyfikator == "wstrzymaj") {
    const auto stan = aplikacja.stan();
    if (!stan) return;
    const bool wstrzymane = !stan->wstrzymane.load();
    stan->wstrzymane.store(wstrzymane);
    // The mark is set from the value just stored, so the menu shows what the shared flag holds.
    zasobnik.zaznacz("wstrzymaj", wstrzymane);
  } else if (identyfikator == "wylacz") {
    aplikacja.zakoncz(0);
  }
}

std::shared_ptr<PozycjaAutostartu> pozycja_autostartu(std::weak_ptr<Zasobnik> zasobnik) {
  return std::make_shared<PozycjaAutostartuZasobnika>(std::move(zasobnik));
}

}  // namespace axo
