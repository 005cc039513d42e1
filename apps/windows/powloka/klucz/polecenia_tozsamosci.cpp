/*
 * Answers the page's identity commands by combining the cached record, the key store, the consent
 * provider and the clock offset, all reached through Stan. Input checks and consent come before
 * any change, and failures leave as BladPolecenia. Loading has two forms: one may wait for the
 * store, the other answers only from what is already known.
 */
#include "klucz/polecenia_tozsamosci.hpp"

#include <algorithm>
#include <chrono>
#include <future>
#include <mutex>

#include "klucz/czas.hpp"
#include "klucz/teksty_protokolu.hpp"
#include "klucz/tozsamosc.hpp"
#include "klucz/utf8.hpp"

namespace axo {

namespace {

nlohmann::json tekst_lub_null(const std::optional<std::string>& wartosc) {
  return wartosc ? nlohmann::json(*wartosc) : nlohmann::json(nullptr);
}

// Accepts 1 to 64 ASCII letters, digits and hyphens. This also keeps line feeds out of the
// identifier, which later forms a line of the signed challenge text.
bool poprawny_identyfikator(const std::string& id) {
  if (id.empty() || id.size() > 64) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
  });
}

// Members are named in the order the page reads them; the bridge writes them out in that order.
nlohmann::json rekord_tozsamosci(const Zapis& zapis) {
  nlohmann::json wynik;
  // The public key is not taken from the record but derived from its seed, so a broken seed throws
  // here.
  wynik["kluczPubliczny"] = klucz_z_zapisu(zapis).publiczny_base64();
  wynik["deviceId"] = tekst_lub_null(zapis.deviceId);
  wynik["nazwa"] = tekst_lub_null(zapis.nazwa);
  wynik["poziom"] = tekst_lub_null(zapis.poziom);
  wynik["utworzono"] = zapis.utworzono;
  return wynik;
}

}  // namespace

nlohmann::json tozsamosc_wczytaj(Stan& stan) {
  const auto zapis = wczytaj_zapis_zawczasu(stan);
  if (!zapis) return nullptr;
  return rekord_tozsamosci(*zapis);
}

std::optional<nlohmann::json> tozsamosc_bez_czekania(Stan& stan) {
  // wczytaj_zapis holds this lock during the whole store read, so a blocking lock would wait for
  // the store.
  std::unique_lock blokada(stan.tozsamosc.blokada, std::try_to_lock);
  if (!blokada.owns_lock()) return std::nullopt;  // the store is being read
  if (stan.tozsamosc.wartosc) {
    try {
      return rekord_tozsamosci(*stan.tozsamosc.wartosc);
    } catch (const BladPolecenia&) {
      return std::nullopt;  // a broken key is reported by the command itself
    }
  }
  // No cached record: it is known that there is none once the read ahead has ended without one
  // (its failure is left to the command, which reports it).
  std::shared_future<std::optional<Zapis>> zawczasu;
  {
    // Taken while the cache lock is held; the functions in tozsamosc.cpp never hold both, so the
    // order cannot deadlock with them.
    std::lock_guard blokada_odczytu(stan.odczyt_zawczasu.blokada);
    // A copy, so the outcome stays in place for wczytaj_zapis_zawczasu, which moves it out.
    zawczasu = stan.odczyt_zawczasu.wartosc;
  }
  // The zero timeout only polls; get() below therefore returns at once or rethrows the read's
  // error.
  if (!zawczasu.valid() ||
      zawczasu.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    return std::nullopt;
  }
  try {
    if (!zawczasu.get()) return nlohmann::json(nullptr);
  } catch (...) {
  }
  return std::nullopt;
}

nlohmann::json klucz_utworz(Stan& stan) {
  bool jest_zapis = false;
  try {
    jest_zapis = wczytaj_zapis(stan).has_value();
  } catch (const BladPolecenia&) {
    // A failed read is treated like a missing record here; zapewnij_klucz reports it below.
  }
  // An existing record skips the question, and a refusal ends the command before anything is
  // written.
  if (!jest_zapis && !stan.zgoda->zapytaj("Utworzenie klucza urządzenia")) {
    throw BladPolecenia("Brak zgody użytkownika na utworzenie klucza urządzenia");
  }
  return zapewnij_klucz(stan);
}

nlohmann::json tozsamosc_zapisz(Stan& stan, const std::optional<std::string>& deviceId,
                                const std::optional<std::string>& nazwa,
                                const std::optional<std::string>& poziom) {
  if (deviceId && !poprawny_identyfikator(*deviceId)) {
    throw BladPolecenia("Nieprawidłowy identyfikator urządzenia");
  }
  auto zapis = wczytaj_zapis(stan);
  if (!zapis) throw BladPolecenia(TEKST_BRAK_KLUCZA);
  // The seed and the creation time stay as loaded; only the three pairing members change.
  zapis->deviceId = deviceId;
  // Cuts at 80 code points, not bytes, so a multi-byte letter is never split.
  zapis->nazwa = nazwa ? std::optional(utf8::pierwsze(*nazwa, 80)) : std::nullopt;
  zapis->poziom = poziom;
  zapisz_zapis(stan, *zapis);
  return nullptr;
}

nlohmann::json tozsamosc_usun(Stan& stan) {
  if (!stan.zgoda->zapytaj("Usunięcie klucza urządzenia")) {
    throw BladPolecenia("Brak zgody użytkownika");
  }
  // The cache is cleared only after the store reports success, so a failed deletion keeps the
  // cached record.
  if (auto blad = stan.magazyn->usun()) throw BladPolecenia(blad->tekst);
  std::lock_guard lock(stan.tozsamosc.blokada);
  stan.tozsamosc.wartosc.reset();
  return nullptr;
}

nlohmann::json podpisz_tekst(Stan& stan, const std::string& tekst) {
  // Checked before the key is loaded, so other texts are refused without reading the store.
  if (!tekst_protokolu(tekst)) {
    throw BladPolecenia("Ten tekst nie jest komunikatem protokołu Kelvra Axo");
  }
  return podpisz(stan, tekst);
}

nlohmann::json rdzen_podpisz_wyzwanie(Stan& stan, const std::string& nonce) {
  const auto id = identyfikator_urzadzenia(stan);
  if (!id) throw BladPolecenia("Urządzenie nie jest sparowane");
  // The identifier returned is the one inside the signed text, so the receiver can rebuild that
  // text.
  return nlohmann::json::array({*id, podpisz(stan, tekst_wyzwania(nonce, *id))});
}

nlohmann::json ustaw_przesuniecie_zegara(Stan& stan, std::int64_t sekundy) {
  // For example, 100000 is stored as 86400 and -100000 as -86400.
  stan.przesuniecie_zegara.store(
      std::clamp(sekundy, -NAJWIEKSZE_PRZESUNIECIE, NAJWIEKSZE_PRZESUNIECIE));
  return nullptr;
}

}  // namespace axo
