#pragma once
// What is fixed at build time: the application's identity and its windows' configuration.

#include <string_view>

namespace axo {

inline constexpr std::string_view kIdentyfikatorAplikacji = "pl.kelvra.axo.windows";
inline constexpr std::string_view kNazwaProduktu = "Kelvra Axo";
inline constexpr std::string_view kWersja = AXO_WERSJA;

// The name under which the device record is kept in the key store.
inline constexpr std::string_view kCelMagazynu = "Kelvra Axo/urzadzenie";

// The argument that starts the application with its main window hidden (compared exactly).
inline constexpr std::string_view kArgumentUkryty = "--ukryty";

// The scheme and host that serve the interface documents to the web views.
inline constexpr std::string_view kSchematAplikacji = "axo";
inline constexpr std::string_view kAdresAplikacji = "axo://app";

struct KonfiguracjaOkna {
  std::string_view etykieta;
  std::string_view tytul;
  std::string_view dokument;  // path under the interface directory
  int szerokosc;              // initial inner size, logical pixels
  int wysokosc;
  int min_szerokosc;
  int min_wysokosc;
  bool dekoracje;     // system title bar and border
  bool widoczne;      // shown when created
  bool wysrodkowane;  // centred when created
  bool zmienny_rozmiar;
  bool zawsze_na_wierzchu = false;       // kept above other windows, never below
  bool bez_paska_zadan = false;          // no taskbar button
  bool skupienie_przy_pokazaniu = true;  // takes the keyboard focus when shown
};

inline constexpr KonfiguracjaOkna kKonfiguracjaOknaGlownego{
    .etykieta = "main",
    .tytul = kNazwaProduktu,
    .dokument = "index.html",
    .szerokosc = 1200,
    .wysokosc = 800,
    .min_szerokosc = 820,
    .min_wysokosc = 520,
    .dekoracje = false,
    .widoczne = false,
    .wysrodkowane = true,
    .zmienny_rozmiar = true,
};

// The cursor helper: a small frameless window at the pointer.
inline constexpr KonfiguracjaOkna kKonfiguracjaPomocnika{
    .etykieta = "pomocnik",
    .tytul = "Kelvra Axo — pomocnik",
    .dokument = "pomocnik.html",
    .szerokosc = 340,
    .wysokosc = 260,
    .min_szerokosc = 340,
    .min_wysokosc = 260,
    .dekoracje = false,
    .widoczne = false,
    .wysrodkowane = false,
    .zmienny_rozmiar = false,
    .zawsze_na_wierzchu = true,
    .bez_paska_zadan = true,
    .skupienie_przy_pokazaniu = true,
};

// The edge toolbox: a narrow strip at the right edge of the primary monitor that does not take
// the focus.
inline constexpr KonfiguracjaOkna kKonfiguracjaPrzybornika{
    .etykieta = "przybornik",
    .tytul = "Kelvra Axo — przybornik",
    .dokument = "przybornik.html",
    .szerokosc = 64,
    .wysokosc = 300,
    .min_szerokosc = 64,
    .min_wysokosc = 300,
    .dekoracje = false,
    .widoczne = false,
    .wysrodkowane = false,
    .zmienny_rozmiar = false,
    .zawsze_na_wierzchu = true,
    .bez_paska_zadan = true,
    .skupienie_przy_pokazaniu = false,
};

}  // namespace axo
