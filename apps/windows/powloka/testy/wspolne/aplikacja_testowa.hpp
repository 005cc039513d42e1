#pragma once
// An application with no windows for tests of shared code: every operation does nothing, every
// query says no, autostart is off and cannot change, notifications are "shown". A test derives
// from it and overrides what it watches.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platforma/aplikacja.hpp"
#include "platforma/autostart.hpp"

namespace axo::testy {

class AplikacjaTestowa : public Aplikacja {
 public:
  std::shared_ptr<Stan> stan() const override { return nullptr; }
  void pokaz_okno_glowne() override {}
  bool okno_istnieje(std::string_view) override { return false; }
  void pokaz_okno(std::string_view) override {}
  void ukryj_okno(std::string_view) override {}
  void minimalizuj_okno(std::string_view) override {}
  void przelacz_maksymalizacje(std::string_view) override {}
  bool czy_zmaksymalizowane(std::string_view) override { return false; }
  bool czy_widoczne(std::string_view) override { return false; }
  bool czy_zminimalizowane(std::string_view) override { return false; }
  bool czy_aktywne(std::string_view) override { return false; }
  void zamknij_okno(std::string_view) override {}
  void rozpocznij_przeciaganie(std::string_view, int) override {}
  void wyslij_zdarzenie(std::string_view, std::string_view, std::string_view) override {}
  void zakoncz(int) override {}
  void dopisz_do_dziennika(std::string_view) override {}
  std::optional<std::string> pokaz_powiadomienie(std::string_view, std::string_view) override {
    return std::nullopt;
  }
  Autostart& autostart() override { return autostart_; }

 private:
  struct BezAutostartu final : Autostart {
    bool wlaczony() override { return false; }
    void ustaw(bool) override {}
  };
  BezAutostartu autostart_;
};

}  // namespace axo::testy
