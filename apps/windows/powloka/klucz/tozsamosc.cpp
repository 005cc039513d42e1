/*
 * Keeps the device record in a cache inside Stan, in front of the key store, and derives the key
 * pair from the record's seed whenever one is needed. Reads fill the cache and writes reach the
 * store first. At start-up zacznij_odczyt_zawczasu may run the first read on its own thread and
 * leave a future in Stan, which wczytaj_zapis_zawczasu consumes once. Creating a key, signing and
 * finding the identifier all go through wczytaj_zapis.
 */
#include "klucz/tozsamosc.hpp"

#include <array>
#include <exception>
#include <thread>
#include <utility>
#include <variant>

#include "klucz/czas.hpp"

namespace axo {

std::optional<Zapis> wczytaj_zapis(Stan& stan) {
  std::lock_guard lock(stan.tozsamosc.blokada);
  if (stan.tozsamosc.wartosc) return stan.tozsamosc.wartosc;

  auto odczyt = stan.magazyn->odczytaj();
  if (auto* blad = std::get_if<BladMagazynu>(&odczyt)) throw BladPolecenia(blad->tekst);
  auto& tekst = std::get<std::optional<std::string>>(odczyt);
  // Absence is not cached, so the next call asks the store again.
  if (!tekst) return std::nullopt;

  // kopia is wiped on every way out, including the throw for an unreadable record.
  TajnyTekst kopia(std::move(*tekst));
  auto zapis = zapis_z_tekstu(kopia.widok());
  if (!zapis) throw BladPolecenia(TEKST_USZKODZONE_POSWIADCZENIE);
  stan.tozsamosc.wartosc = zapis;
  return zapis;
}

void zacznij_odczyt_zawczasu(std::shared_ptr<Stan> stan) {
  std::promise<std::optional<Zapis>> obietnica;
  {
    std::lock_guard blokada(stan->odczyt_zawczasu.blokada);
    // Published before the thread starts, so a caller arriving right afterwards finds the future
    // and waits for it.
    stan->odczyt_zawczasu.wartosc = obietnica.get_future().share();
  }
  // Detached: a store that never answers (an unlock prompt left open) holds only this thread,
  // and the store's own time limit ends its wait.
  std::thread([stan = std::move(stan), obietnica = std::move(obietnica)]() mutable {
    // An exception leaving a thread would end the process, so it travels through the promise to
    // whoever calls get(). The captured shared_ptr keeps Stan alive until then.
    try {
      obietnica.set_value(wczytaj_zapis(*stan));
    } catch (...) {
      obietnica.set_exception(std::current_exception());
    }
  }).detach();
}

std::optional<Zapis> wczytaj_zapis_zawczasu(Stan& stan) {
  std::shared_future<std::optional<Zapis>> zawczasu;
  {
    std::lock_guard blokada(stan.odczyt_zawczasu.blokada);
    // Moving leaves the stored future invalid, so later calls take the plain path below.
    zawczasu = std::move(stan.odczyt_zawczasu.wartosc);
  }
  if (!zawczasu.valid()) return wczytaj_zapis(stan);
  // The read ahead stands for this one: its failure is this read's failure, and a store that
  // held no record is not asked again. What was written or deleted since is in the cache.
  const bool byl_zapis = zawczasu.get().has_value();
  // Reads through the cache again instead of returning the future's record, which may predate a
  // tozsamosc_zapisz.
  if (byl_zapis) return wczytaj_zapis(stan);
  std::lock_guard lock(stan.tozsamosc.blokada);
  return stan.tozsamosc.wartosc;
}

void zapisz_zapis(Stan& stan, const Zapis& zapis) {
  const TajnyTekst tekst = zapis_na_tekst(zapis);
  if (auto blad = stan.magazyn->zapisz(tekst.tekst())) throw BladPolecenia(blad->tekst);
  std::lock_guard lock(stan.tozsamosc.blokada);
  stan.tozsamosc.wartosc = zapis;
}

KluczUrzadzenia klucz_z_zapisu(const Zapis& zapis) {
  const auto ziarno = base64_dekoduj(zapis.klucz);
  // The size is tested here so that a wrong one gives BladPolecenia rather than the constructor's
  // std::invalid_argument.
  if (!ziarno || ziarno->size() != DLUGOSC_ZIARNA) throw BladPolecenia(TEKST_USZKODZONY_KLUCZ);
  return KluczUrzadzenia(ziarno->widok());
}

std::string zapewnij_klucz(Stan& stan) {
  if (const auto zapis = wczytaj_zapis(stan)) return klucz_z_zapisu(*zapis).publiczny_base64();

  BezpiecznyBufor ziarno(DLUGOSC_ZIARNA);
  try {
    losowe_bajty({ziarno.data(), ziarno.size()});
  } catch (const std::exception&) {
    throw BladPolecenia("Generator liczb losowych systemu nie działa");
  }
  const KluczUrzadzenia klucz(ziarno.widok());
  Zapis nowy;
  nowy.klucz = base64(ziarno.widok());
  nowy.utworzono = czas_utc_tekst(sekundy_systemowe());
  // Throws when the store refuses the record, so a public key is returned only for a seed that was
  // stored.
  zapisz_zapis(stan, nowy);
  return klucz.publiczny_base64();
}

std::string podpisz(Stan& stan, std::string_view bajty) {
  const auto zapis = wczytaj_zapis(stan);
  if (!zapis) throw BladPolecenia(TEKST_BRAK_KLUCZA);
  // The key pair is a temporary, wiped at the end of this statement.
  const auto podpis = klucz_z_zapisu(*zapis).podpisz(bajty);
  return base64(podpis);
}

std::optional<std::string> identyfikator_urzadzenia(Stan& stan) noexcept {
  try {
    const auto zapis = wczytaj_zapis(stan);
    // nullopt also stands for a record that has not been paired yet.
    return zapis ? zapis->deviceId : std::nullopt;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace axo
