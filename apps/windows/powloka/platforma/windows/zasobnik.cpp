#include "platforma/windows/zasobnik.hpp"

#include <shellapi.h>
#include <windowsx.h>

#include "platforma/windows/system/tekst_windows.hpp"

namespace axo::platforma {

namespace {

constexpr wchar_t kKlasa[] = L"KelvraAxoZasobnik";
constexpr UINT kIdIkony = 1;

// Copies `tekst` into a fixed field of `pojemnosc` units with its NUL, never splitting a
// surrogate pair.
template <std::size_t N>
void wpisz(wchar_t (&pole)[N], const std::string& tekst) {
  std::wstring w = szeroki(tekst);
  if (w.size() > N - 1) {
    w.resize(N - 1);
    if (!w.empty() && w.back() >= 0xD800 && w.back() <= 0xDBFF) w.pop_back();
  }
  std::copy(w.begin(), w.end(), pole);
  pole[w.size()] = L'\0';
}

void zarejestruj_klase() {
  static const ATOM klasa = [] {
    WNDCLASSEXW k{};
    k.cbSize = sizeof k;
    k.lpfnWndProc = DefWindowProcW;
    k.hInstance = GetModuleHandleW(nullptr);
    k.lpszClassName = kKlasa;
    return RegisterClassExW(&k);
  }();
  (void)klasa;
}

}  // namespace

NOTIFYICONDATAW IkonaZasobnika::dane() const {
  NOTIFYICONDATAW d{};
  d.cbSize = sizeof d;
  d.hWnd = okno_;
  d.uID = kIdIkony;
  return d;
}

std::variant<std::unique_ptr<IkonaZasobnika>, std::string> IkonaZasobnika::utworz(
    const std::string& podpowiedz, ObslugaZasobnika obsluga) {
  zarejestruj_klase();
  std::unique_ptr<IkonaZasobnika> ikona(new IkonaZasobnika());
  ikona->obsluga_ = std::move(obsluga);
  // A message-only window receives no broadcasts, and TaskbarCreated is one: a plain hidden
  // window is needed for the icon to come back after Explorer restarts.
  ikona->okno_ = CreateWindowExW(0, kKlasa, L"Kelvra Axo", 0, 0, 0, 0, 0, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
  if (ikona->okno_ == nullptr) return "zasobnik: " + opis_bledu(GetLastError());
  SetWindowLongPtrW(ikona->okno_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(ikona.get()));
  SetWindowLongPtrW(ikona->okno_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&procedura));

  NOTIFYICONDATAW d = ikona->dane();
  d.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
  d.uCallbackMessage = kKomunikat;
  d.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
  if (d.hIcon == nullptr) d.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
  wpisz(d.szTip, podpowiedz);
  if (!Shell_NotifyIconW(NIM_ADD, &d)) {
    DestroyWindow(ikona->okno_);
    ikona->okno_ = nullptr;
    return std::string("zasobnik: system nie dodał ikony");
  }
  d.uVersion = NOTIFYICON_VERSION_4;
  Shell_NotifyIconW(NIM_SETVERSION, &d);
  return ikona;
}

IkonaZasobnika::~IkonaZasobnika() {
  if (okno_ == nullptr) return;
  NOTIFYICONDATAW d = dane();
  Shell_NotifyIconW(NIM_DELETE, &d);
  DestroyWindow(okno_);
}

std::optional<std::string> IkonaZasobnika::powiadom(const std::string& tytul,
                                                    const std::string& tresc) {
  NOTIFYICONDATAW d = dane();
  d.uFlags = NIF_INFO;
  d.dwInfoFlags = NIIF_INFO | NIIF_RESPECT_QUIET_TIME;
  wpisz(d.szInfoTitle, tytul);
  wpisz(d.szInfo, tresc.empty() ? std::string(" ") : tresc);  // an empty body shows nothing
  if (!Shell_NotifyIconW(NIM_MODIFY, &d)) return std::string("powiadomienie: system go odrzucił");
  return std::nullopt;
}

void IkonaZasobnika::pokaz_menu(const std::vector<PozycjaMenuZasobnika>& pozycje, Punkt gdzie) {
  HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return;
  for (std::size_t i = 0; i < pozycje.size(); ++i) {
    const auto& p = pozycje[i];
    if (p.tekst.empty()) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    const UINT flagi = MF_STRING | (p.zaznaczona ? MF_CHECKED : 0) | (p.dostepna ? 0 : MF_GRAYED);
    AppendMenuW(menu, flagi, i + 1, szeroki(p.tekst).c_str());
  }
  // The menu closes when the user clicks elsewhere only if its owner is in the foreground.
  SetForegroundWindow(okno_);
  const UINT wybor = static_cast<UINT>(TrackPopupMenuEx(
      menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, gdzie.x, gdzie.y, okno_, nullptr));
  DestroyMenu(menu);
  PostMessageW(okno_, WM_NULL, 0, 0);
  if (wybor >= 1 && wybor <= pozycje.size() && pozycje[wybor - 1].wybrana) {
    pozycje[wybor - 1].wybrana();
  }
}

LRESULT CALLBACK IkonaZasobnika::procedura(HWND okno, UINT komunikat, WPARAM w, LPARAM l) {
  auto* ikona = reinterpret_cast<IkonaZasobnika*>(GetWindowLongPtrW(okno, GWLP_USERDATA));
  static const UINT kPasekUtworzony = RegisterWindowMessageW(L"TaskbarCreated");
  if (ikona != nullptr && komunikat == kKomunikat) {
    // NOTIFYICON_VERSION_4: the event in the low word of l, the position in w.
    switch (LOWORD(l)) {
      case WM_LBUTTONUP:
        if (ikona->obsluga_.lewy_przycisk) ikona->obsluga_.lewy_przycisk();
        return 0;
      case WM_CONTEXTMENU:  // right button or the menu key; WM_RBUTTONUP comes too, ignored
        if (ikona->obsluga_.menu) ikona->obsluga_.menu({GET_X_LPARAM(w), GET_Y_LPARAM(w)});
        return 0;
      default:
        return 0;
    }
  }
  if (ikona != nullptr && komunikat == kPasekUtworzony) {
    // Explorer restarted: the icon must be added again.
    NOTIFYICONDATAW d = ikona->dane();
    d.uFlags = NIF_MESSAGE | NIF_ICON;
    d.uCallbackMessage = kKomunikat;
    d.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    Shell_NotifyIconW(NIM_ADD, &d);
    return 0;
  }
  return DefWindowProcW(okno, komunikat, w, l);
}

}  // namespace axo::platforma
