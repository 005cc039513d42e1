#include "platforma/linux/powiadomienia.hpp"

#include <libnotify/notify.h>

#include <utility>

#include "platforma/linux/gobiekt.hpp"

namespace axo::platforma {

namespace {
constexpr const char* kNazwaAplikacji = "Kelvra Axo";
constexpr const char* kAkcjaDomyslna = "default";
constexpr const char* kEtykietaAkcji = "Otwórz";
}  // namespace

// What the callbacks of a shown notification reach. The facility and every notification on
// screen hold one reference each, so a click that comes after the facility is gone finds a
// cleared callback instead of freed memory.
struct Powiadomienia::Stan {
  std::function<void(const std::string&)> na_klikniecie;
  int odwolania = 1;

  static void zwolnij(gpointer dane) {
    auto* stan = static_cast<Stan*>(dane);
    if (--stan->odwolania == 0) delete stan;
  }
};

Powiadomienia::Powiadomienia(std::function<void(const std::string& token)> na_klikniecie)
    : stan_(new Stan{std::move(na_klikniecie)}) {}

Powiadomienia::~Powiadomienia() {
  stan_->na_klikniecie = nullptr;
  Stan::zwolnij(stan_);
}

std::optional<std::string> Powiadomienia::pokaz(std::string_view tytul, std::string_view tresc) {
  if (!notify_is_initted() && !notify_init(kNazwaAplikacji)) {
    return std::string("usługa powiadomień niedostępna");
  }
  const std::string t(tytul);
  const std::string b(tresc);
  // The notification stays alive while it is on screen (its action arrives later); the
  // reference taken here is dropped when the server reports it closed.
  NotifyNotification* n = notify_notification_new(t.c_str(), b.c_str(), nullptr);
  ++stan_->odwolania;
  notify_notification_add_action(
      n, kAkcjaDomyslna, kEtykietaAkcji,
      +[](NotifyNotification* powiadomienie, char*, gpointer dane) {
        const auto* stan = static_cast<Stan*>(dane);
        const char* token = notify_notification_get_activation_token(powiadomienie);
        if (stan->na_klikniecie) stan->na_klikniecie(token != nullptr ? token : "");
      },
      stan_, &Stan::zwolnij);
  g_signal_connect(n, "closed", G_CALLBACK(+[](NotifyNotification* powiadomienie, gpointer) {
                     g_object_unref(powiadomienie);
                   }),
                   nullptr);
  GError* blad_surowy = nullptr;
  if (!notify_notification_show(n, &blad_surowy)) {
    GBlad blad(blad_surowy);
    std::string tekst = blad ? blad->message : "powiadomienie nie zostało pokazane";
    g_object_unref(n);
    return tekst;
  }
  return std::nullopt;
}

}  // namespace axo::platforma
