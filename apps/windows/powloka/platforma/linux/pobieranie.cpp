/*
 * Carries each page-started download from its start to one reported outcome. The context's start
 * signal attaches a state object to the download; choosing the destination then checks the
 * suggested name, reserves a file in the download directory and points WebKit at it. The failure
 * and finish handlers read the same state, and whichever reports first closes it, so the page gets
 * a single event. A separate check recognises the app's own blob addresses.
 */
#include "platforma/linux/pobieranie.hpp"

#include <cstring>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>

#include "lib/konfiguracja.hpp"
#include "lib/pobrane.hpp"
#include "platforma/aplikacja.hpp"
#include "platforma/linux/gobiekt.hpp"
#include "platforma/linux/katalogi.hpp"
#include "platforma/linux/most_webkit.hpp"

namespace axo::platforma {

namespace {

constexpr const char* kKluczStanu = "axo-pobieranie";

// What one download knows about itself between its signals.
struct StanPobrania {
  std::string nazwa;  // the suggested name, as the page gave it
  std::filesystem::path sciezka;
  bool zakonczone = false;  // the outcome was already reported
  WebKitWebView* widok = nullptr;  // weak: cleared when the view goes away
};

void zapisz_w_dzienniku(const std::string& tekst) {
  if (Aplikacja* a = aplikacja()) a->dopisz_do_dziennika(tekst);
}

// The outcome is marked as reported before the view is checked, so a download whose view is gone
// still counts as settled and later signals stay quiet.
void zglos(StanPobrania& stan, nlohmann::json dane) {
  stan.zakonczone = true;
  if (stan.widok == nullptr) return;
  // A name that is not valid UTF-8 is still reported, with replacement characters.
  wyslij_zdarzenie_do_strony(stan.widok, "pobieranie",
                             dane.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void zglos_blad(StanPobrania& stan, const std::string& powod) {
  zapisz_w_dzienniku("pobieranie: nie zapisano pliku: " + powod);
  zglos(stan, {{"stan", "blad"}, {"nazwa", stan.nazwa}, {"blad", powod}});
}

StanPobrania* stan_pobrania(WebKitDownload* pobieranie) {
  return static_cast<StanPobrania*>(g_object_get_data(G_OBJECT(pobieranie), kKluczStanu));
}

// Each refusal reports its own reason before cancelling: the cancel makes WebKit emit "failed",
// and that handler must find the outcome already settled or the page would get a second, vaguer
// error.
gboolean przy_wyborze_celu(WebKitDownload* pobieranie, const gchar* sugerowana, gpointer) {
  StanPobrania* stan = stan_pobrania(pobieranie);
  if (stan == nullptr) return FALSE;
  stan->nazwa = sugerowana != nullptr ? sugerowana : "";
  if (const auto blad = blad_nazwy_pobrania(stan->nazwa)) {
    zglos_blad(*stan, *blad);
    webkit_download_cancel(pobieranie);
    return TRUE;
  }
  const auto katalog = katalog_pobranych();
  if (!katalog) {
    zglos_blad(*stan, "nie ustalono katalogu pobranych (brak HOME)");
    webkit_download_cancel(pobieranie);
    return TRUE;
  }
  auto plik = zarezerwuj_plik_pobrania(*katalog, stan->nazwa);
  if (plik.sciezka.empty()) {
    zglos_blad(*stan, plik.blad);
    webkit_download_cancel(pobieranie);
    return TRUE;
  }
  // Set only once the reservation has succeeded, so a non-empty path tells the failure handler
  // that there is a file of this download's own to delete.
  stan->sciezka = plik.sciezka;
  // The empty file just created holds the name; the download replaces it.
  webkit_download_set_allow_overwrite(pobieranie, TRUE);
  gchar* uri = g_filename_to_uri(stan->sciezka.c_str(), nullptr, nullptr);
  webkit_download_set_destination(pobieranie, uri);
  g_free(uri);
  return TRUE;
}

void przy_bledzie(WebKitDownload*, GError* blad, gpointer dane) {
  auto* stan = static_cast<StanPobrania*>(dane);
  if (stan->zakonczone) return;  // refused by us before it started
  if (!stan->sciezka.empty()) {
    std::error_code pominiety;
    std::filesystem::remove(stan->sciezka, pominiety);
  }
  zglos_blad(*stan, blad != nullptr && blad->message != nullptr ? blad->message : "nieznany błąd");
}

// WebKit emits "finished" after "failed" too, so only a download with no outcome yet counts as
// saved. The name reported is that of the file on disk, which can differ from the suggested one.
void przy_koncu(WebKitDownload*, gpointer dane) {
  auto* stan = static_cast<StanPobrania*>(dane);
  if (stan->zakonczone) return;
  zapisz_w_dzienniku("pobieranie: zapisano " + stan->sciezka.string());
  zglos(*stan, {{"stan", "zapisano"},
                {"nazwa", stan->sciezka.filename().string()},
                {"sciezka", stan->sciezka.string()}});
}

void przy_starcie(WebKitWebContext*, WebKitDownload* pobieranie, gpointer) {
  auto* stan = new StanPobrania();
  // The download owns the state, so the raw pointer given to the handlers lasts as long as the
  // download. The weak pointer must be removed before the delete, or a view destroyed later would
  // write null into freed memory.
  g_object_set_data_full(G_OBJECT(pobieranie), kKluczStanu, stan, [](gpointer dane) {
    auto* s = static_cast<StanPobrania*>(dane);
    if (s->widok != nullptr) {
      g_object_remove_weak_pointer(G_OBJECT(s->widok), reinterpret_cast<gpointer*>(&s->widok));
    }
    delete s;
  });
  stan->widok = webkit_download_get_web_view(pobieranie);
  if (stan->widok != nullptr) {
    g_object_add_weak_pointer(G_OBJECT(stan->widok), reinterpret_cast<gpointer*>(&stan->widok));
  }
  g_signal_connect(pobieranie, "decide-destination", G_CALLBACK(&przy_wyborze_celu), nullptr);
  g_signal_connect(pobieranie, "failed", G_CALLBACK(&przy_bledzie), stan);
  g_signal_connect(pobieranie, "finished", G_CALLBACK(&przy_koncu), stan);
}

}  // namespace

void obsluguj_pobieranie(WebKitWebContext* kontekst) {
  g_signal_connect(kontekst, "download-started", G_CALLBACK(&przy_starcie), nullptr);
}

bool blob_aplikacji(const char* uri) {
  if (uri == nullptr) return false;
  const std::string przedrostek = "blob:" + std::string(kAdresAplikacji) + "/";
  return std::strncmp(uri, przedrostek.c_str(), przedrostek.size()) == 0;
}

}  // namespace axo::platforma
