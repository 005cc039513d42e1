/*
 * Grabs shortcut keys on the X11 root window and passes their presses and releases to the handler.
 * The constructor reads from the keyboard map which modifier bits carry Alt, Num Lock and Scroll
 * Lock, then installs a GDK event filter. Registration grabs each key once for every combination
 * of lock bits, and the filter strips the same bits before comparing, so a shortcut works whatever
 * locks are on. The modifier bits are read once, so a later change of the keyboard map does not
 * alter them.
 */
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

#include <array>
#include <string>
#include <vector>

#include "platforma/linux/skroty_linux.hpp"

namespace axo::platforma {

namespace {

// The modifier bit (Mod1..Mod5) that carries `klawisz`, or 0 when none does.
unsigned maska_modyfikatora(Display* ekran, KeySym klawisz) {
  const KeyCode kod = XKeysymToKeycode(ekran, klawisz);
  // Must stop here: unused slots in the modifier map also hold 0, so a search for 0 could hit one
  // of them.
  if (kod == 0) return 0;
  XModifierKeymap* mapa = XGetModifierMapping(ekran);
  if (mapa == nullptr) return 0;
  unsigned maska = 0;
  // The map has eight rows of `max_keypermod` keycodes: Shift, Lock, Control, Mod1 to Mod5. A key
  // found in row 3 gives 1 << 3 = 8, which is Mod1Mask.
  for (int modyfikator = 0; modyfikator < 8 && maska == 0; ++modyfikator) {
    for (int i = 0; i < mapa->max_keypermod; ++i) {
      if (mapa->modifiermap[modyfikator * mapa->max_keypermod + i] == kod) {
        maska = 1u << modyfikator;
        break;
      }
    }
  }
  XFreeModifiermap(mapa);
  return maska;
}

std::string tekst_bledu_x(Display* ekran, int kod) {
  // For a key grab, BadAccess is the server's answer when another client holds the same
  // combination.
  if (kod == BadAccess) return "kombinację trzyma już inny program";
  char opis[256] = {};
  XGetErrorText(ekran, kod, opis, sizeof opis);
  return "błąd X11: " + std::string(opis);
}

class SkrotyX11 final : public SkrotyGlobalne {
 public:
  SkrotyX11(GdkDisplay* wyswietlacz, Obsluga obsluga)
      : wyswietlacz_(wyswietlacz),
        ekran_(GDK_DISPLAY_XDISPLAY(wyswietlacz)),
        korzen_(DefaultRootWindow(ekran_)),
        obsluga_(std::move(obsluga)) {
    alt_ = maska_modyfikatora(ekran_, XK_Alt_L);
    if (alt_ == 0) alt_ = Mod1Mask;
    // Num Lock and Scroll Lock sit on whichever modifier the keyboard map gives them.
    const unsigned num = maska_modyfikatora(ekran_, XK_Num_Lock);
    const unsigned scroll = maska_modyfikatora(ekran_, XK_Scroll_Lock);
    blokady_ = LockMask | num | scroll;
    // Every combination of the lock modifiers that are there, the empty one first.
    std::vector<unsigned> bity{LockMask};
    if (num != 0) bity.push_back(num);
    // A bit already in the list is left out, so no combination is grabbed twice.
    if (scroll != 0 && scroll != num) bity.push_back(scroll);
    // Counts through the subsets in binary: Lock (2) and Num Lock on Mod2 (16) give the masks 0,
    // 2, 16 and 18.
    for (unsigned podzbior = 0; podzbior < (1u << bity.size()); ++podzbior) {
      unsigned maska = 0;
      for (std::size_t i = 0; i < bity.size(); ++i) {
        if ((podzbior & (1u << i)) != 0) maska |= bity[i];
      }
      warianty_.push_back(maska);
    }
    // A null window makes the filter see the events of all windows, which is needed because the
    // grabbed keys are reported on the root window.
    gdk_window_add_filter(nullptr, &SkrotyX11::filtr, this);
  }

  ~SkrotyX11() override {
    gdk_window_remove_filter(nullptr, &SkrotyX11::filtr, this);
    for (const auto& z : zarejestrowane_) {
      for (unsigned wariant : warianty_) XUngrabKey(ekran_, z.kod, z.maska | wariant, korzen_);
    }
    // Xlib buffers requests, so the releases are pushed out to the server here.
    XFlush(ekran_);
  }

  void zarejestruj(const std::vector<OpisSkrotu>& skroty, Wynik wynik) override {
    for (const OpisSkrotu& skrot : skroty) {
      // One failed grab does not stop the others, and the results are given before this method
      // returns.
      const std::optional<std::string> blad = chwyc(skrot);
      wynik(skrot, blad, std::string());
    }
  }

 private:
  struct Zarejestrowany {
    Skrot skrot;
    KeyCode kod;
    // Holds the shortcut's own modifiers without lock bits, as `filtr` compares them.
    unsigned maska;
    bool wcisniety = false;
  };

  unsigned maska(const OpisSkrotu& skrot) const {
    unsigned wynik = 0;
    if ((skrot.modyfikatory & kModyfikatorCtrl) != 0) wynik |= ControlMask;
    if ((skrot.modyfikatory & kModyfikatorAlt) != 0) wynik |= alt_;
    if ((skrot.modyfikatory & kModyfikatorShift) != 0) wynik |= ShiftMask;
    return wynik;
  }

  // Grabs every lock variant; errors are collected synchronously, and a combination held by
  // another client releases the variants this one already took.
  std::optional<std::string> chwyc(const OpisSkrotu& skrot) {
    // Any key but space becomes NoSymbol, which has no keycode, and ends in the error below.
    const KeySym symbol = skrot.klawisz == Klawisz::spacja ? XK_space : NoSymbol;
    const KeyCode kod = XKeysymToKeycode(ekran_, symbol);
    if (kod == 0) return "brak klawisza w układzie klawiatury";
    const unsigned m = maska(skrot);
    // Without the trap, GDK's default handler would end the program on an X error.
    gdk_x11_display_error_trap_push(wyswietlacz_);
    for (unsigned wariant : warianty_) {
      // With owner_events False the events are reported against the root window, the one `filtr`
      // checks for.
      XGrabKey(ekran_, kod, m | wariant, korzen_, False, GrabModeAsync, GrabModeAsync);
    }
    // Waits for the server to handle all the grabs, so their errors fall inside the trap.
    XSync(ekran_, False);
    const int blad = gdk_x11_display_error_trap_pop(wyswietlacz_);
    if (blad != 0) {
      gdk_x11_display_error_trap_push(wyswietlacz_);
      // Ungrabs all variants, since it is not known which ones succeeded; for one not held the
      // request has no effect.
      for (unsigned wariant : warianty_) XUngrabKey(ekran_, kod, m | wariant, korzen_);
      XSync(ekran_, False);
      gdk_x11_display_error_trap_pop_ignored(wyswietlacz_);
      return tekst_bledu_x(ekran_, blad);
    }
    zarejestrowane_.push_back({skrot.skrot, kod, m});
    return std::nullopt;
  }

  static GdkFilterReturn filtr(GdkXEvent* surowe, GdkEvent*, gpointer dane) {
    auto* ja = static_cast<SkrotyX11*>(dane);
    const auto* zdarzenie = static_cast<XEvent*>(surowe);
    if (zdarzenie->type != KeyPress && zdarzenie->type != KeyRelease) return GDK_FILTER_CONTINUE;
    if (zdarzenie->xkey.window != ja->korzen_) return GDK_FILTER_CONTINUE;
    // 0xFF keeps the eight modifier bits and drops mouse buttons and keyboard group. Ctrl (4), Num
    // Lock on Mod2 (16) and the left button (256) make 276, which comes down to 4.
    const unsigned stan = zdarzenie->xkey.state & ~ja->blokady_ & 0xFFu;
    const bool wcisniety = zdarzenie->type == KeyPress;
    for (auto& z : ja->zarejestrowane_) {
      if (z.kod != zdarzenie->xkey.keycode) continue;
      if (wcisniety) {
        // Shortcuts may share a key with different modifiers, so the search goes on after a
        // mismatch.
        if (z.maska != stan) continue;
        // A held key repeats its presses: only the first one counts.
        if (z.wcisniety) return GDK_FILTER_REMOVE;
        z.wcisniety = true;
      } else {
        // The modifiers may be let go first: a release ends the press whatever they are.
        if (!z.wcisniety) continue;
        z.wcisniety = false;
      }
      const Skrot skrot = z.skrot;
      ja->obsluga_(skrot, wcisniety);
      // The event is used up, so GDK does not handle it further.
      return GDK_FILTER_REMOVE;
    }
    return GDK_FILTER_CONTINUE;
  }

  GdkDisplay* wyswietlacz_;
  // Must stay declared before `korzen_`, whose initialiser reads it.
  Display* ekran_;
  Window korzen_;
  Obsluga obsluga_;
  unsigned alt_ = Mod1Mask;
  unsigned blokady_ = LockMask;
  std::vector<unsigned> warianty_;
  std::vector<Zarejestrowany> zarejestrowane_;
};

}  // namespace

std::unique_ptr<SkrotyGlobalne> utworz_skroty_x11(SkrotyGlobalne::Obsluga obsluga) {
  GdkDisplay* wyswietlacz = gdk_display_get_default();
  // Null tells `utworz_skroty_globalne` to fall back to the portal.
  if (wyswietlacz == nullptr || !GDK_IS_X11_DISPLAY(wyswietlacz)) return nullptr;
  return std::make_unique<SkrotyX11>(wyswietlacz, std::move(obsluga));
}

}  // namespace axo::platforma
