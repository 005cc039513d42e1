#pragma once
// Autostart the XDG way: the entry "pl.kelvra.axo.windows.desktop" in the user's autostart
// directory ($XDG_CONFIG_HOME/autostart) or in a system one ($XDG_CONFIG_DIRS/*/autostart).
//
// The file in the user's directory overrides one of the same name in the system directories.
// An entry is on when such a file exists and the one that counts does not say Hidden=true or
// X-GNOME-Autostart-enabled=false. Switching off a system-wide entry therefore writes a user
// file with Hidden=true, as desktops do themselves.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platforma/autostart.hpp"

namespace axo::platforma {

inline constexpr std::string_view kPlikWpisuAutostartu = "pl.kelvra.axo.windows.desktop";

struct KatalogiAutostartu {
  std::filesystem::path uzytkownika;
  std::vector<std::filesystem::path> systemowe;  // most important first
};

// The directories from the environment (XDG defaults: ~/.config, /etc/xdg).
KatalogiAutostartu katalogi_autostartu();

// One argument of Exec= as the file holds it: in double quotes with `"`, `` ` ``, `$` and `\`
// escaped, `%` doubled, then escaped once more as a string value (`\` doubled, control
// characters as \n, \t, \r).
std::string argument_exec(std::string_view argument);

// The whole entry for the program at `program`, started with "--ukryty"; `ukryty` adds
// Hidden=true (the entry that switches off a system-wide one).
std::string tresc_wpisu(const std::filesystem::path& program, bool ukryty);

// Whether the text of an entry marks it disabled (Hidden=true or X-GNOME-Autostart-enabled=
// false in its [Desktop Entry] group).
bool wpis_wylaczony(std::string_view tresc);

class AutostartXdg final : public Autostart {
 public:
  // `program` gives the running program's path, or the system's reason why it cannot.
  using SciezkaProgramu = std::function<std::filesystem::path()>;

  AutostartXdg(KatalogiAutostartu katalogi, SciezkaProgramu program);
  // From the environment, for the running executable (/proc/self/exe).
  AutostartXdg();

  bool wlaczony() override;
  void ustaw(bool wlaczony) override;

 private:
  KatalogiAutostartu katalogi_;
  SciezkaProgramu program_;
};

}  // namespace axo::platforma
