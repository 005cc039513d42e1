#include "platforma/linux/magazyn_sekretow.hpp"

#include <libsecret/secret.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>

#include "klucz/bezpieczny_bufor.hpp"
#include "klucz/magazyn_pamieci.hpp"
#include "klucz/utf8.hpp"
#include "lib/praca_z_limitem.hpp"
#include "platforma/linux/gobiekt.hpp"
#include "platforma/magazyn_systemowy.hpp"

namespace axo {

namespace {

using platforma::GBlad;
using platforma::GObiekt;

const SecretSchema* schemat() {
  static const SecretSchema s = {"pl.kelvra.axo.windows.Urzadzenie",
                                 SECRET_SCHEMA_NONE,
                                 {{"cel", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
                                 0,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr};
  return &s;
}

constexpr const char* kEtykieta =
    "Klucz urządzenia Kelvra Axo (Ed25519) i identyfikator z parowania";

struct ZwolnijWartosc {
  void operator()(SecretValue* v) const { secret_value_unref(v); }
};
using Wartosc = std::unique_ptr<SecretValue, ZwolnijWartosc>;

struct ZwolnijAtrybuty {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
using Atrybuty = std::unique_ptr<GHashTable, ZwolnijAtrybuty>;

struct ZwolnijListe {
  void operator()(GList* l) const { g_list_free_full(l, g_object_unref); }
};
using ListaElementow = std::unique_ptr<GList, ZwolnijListe>;

// One store operation: the cancellable that ends it once the limit passes (libsecret then
// dismisses the keyring's prompt and returns G_IO_ERROR_CANCELLED), and the error texts.
class Operacja {
 public:
  explicit Operacja(std::chrono::milliseconds limit)
      : limit_(limit), anuluj_(g_cancellable_new()) {}

  GCancellable* anuluj() const { return anuluj_.get(); }

  // Called by the waiting side when the limit passes.
  void przerwij() {
    uplynal_ = true;
    g_cancellable_cancel(anuluj_.get());
  }

  std::string tekst_po_czasie() const {
    return "Usługa sekretów nie odpowiedziała w ciągu " + std::to_string(limit_.count() / 1000) +
           " s (pęk kluczy mógł czekać na odblokowanie). Spróbuj ponownie.";
  }

  // The text for a failed step: the causes a user can act on get their own words, anything
  // else keeps the library's message after `czynnosc` ("odczyt nieudany" …).
  std::string tekst(const GBlad& blad, const char* czynnosc) const {
    if (uplynal_) return tekst_po_czasie();
    if (blad && blad->domain == SECRET_ERROR && blad->code == SECRET_ERROR_IS_LOCKED) {
      return kTekstZablokowany;
    }
    if (blad && g_error_matches(blad.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      return kTekstZablokowany;
    }
    const std::string opis = blad && blad->message ? blad->message : "nieznany błąd";
    return std::string("Usługa sekretów: ") + czynnosc + " (" + opis + ")";
  }

 private:
  std::chrono::milliseconds limit_;
  GObiekt<GCancellable> anuluj_;
  std::atomic<bool> uplynal_ = false;
};

// Runs one store operation on a thread of its own and waits for it at most the limit (plus a
// moment for the cancelled call to come back). libsecret's cancellation only asks the keyring
// to dismiss its prompt and then waits for the prompt to report; a prompter that never reports
// would otherwise hold the caller for ever.
constexpr std::chrono::milliseconds kDogrywka{2000};

template <class Wynik, class Cialo>
Wynik z_limitem(std::chrono::milliseconds limit, Cialo cialo,
                std::function<void(Wynik&)> porzucony = {}) {
  auto op = std::make_shared<Operacja>(limit);
  return pracuj_z_limitem<Wynik>(
      limit, kDogrywka, [op, cialo = std::move(cialo)]() mutable { return cialo(*op); },
      [op] { op->przerwij(); }, [op] { return Wynik{BladMagazynu{op->tekst_po_czasie()}}; },
      std::move(porzucony));
}

// The service proxy with an open session, or the error text. Any failure to reach it (no bus,
// nobody owning org.freedesktop.secrets, nothing to activate) means there is no Secret Service.
std::variant<GObiekt<SecretService>, std::string> usluga(const Operacja& op, const char* czynnosc) {
  GError* surowy = nullptr;
  GObiekt<SecretService> wynik(
      secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, op.anuluj(), &surowy));
  GBlad blad(surowy);
  if (wynik) return wynik;
  if (blad && (blad->domain == G_DBUS_ERROR || blad->domain == G_IO_ERROR) &&
      !g_error_matches(blad.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    return std::string(kTekstUslugaNiedostepna);
  }
  return op.tekst(blad, czynnosc);
}

Atrybuty atrybuty(const std::string& cel) {
  return Atrybuty(secret_attributes_build(schemat(), "cel", cel.c_str(), nullptr));
}

// Items of this target, unlocked through the keyring's prompt where needed. An item that stays
// locked is an error: treating it as absent would let pairing replace the existing key.
std::variant<ListaElementow, std::string> elementy(const Operacja& op, SecretService* s,
                                                   const std::string& cel, SecretSearchFlags flagi,
                                                   const char* czynnosc) {
  GError* surowy = nullptr;
  ListaElementow lista(secret_service_search_sync(
      s, schemat(), atrybuty(cel).get(),
      static_cast<SecretSearchFlags>(flagi | SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK), op.anuluj(),
      &surowy));
  GBlad blad(surowy);
  if (blad) return op.tekst(blad, czynnosc);
  for (GList* l = lista.get(); l != nullptr; l = l->next) {
    if (secret_item_get_locked(SECRET_ITEM(l->data))) return std::string(kTekstZablokowany);
  }
  return lista;
}

using WynikOdczytu = std::variant<std::optional<std::string>, BladMagazynu>;

WynikOdczytu odczytaj_z(const Operacja& op, const std::string& cel) {
  constexpr const char* kCzynnosc = "odczyt nieudany";
  auto s = usluga(op, kCzynnosc);
  if (auto* blad = std::get_if<std::string>(&s)) return BladMagazynu{*blad};
  auto znalezione = elementy(op, std::get<0>(s).get(), cel, SECRET_SEARCH_LOAD_SECRETS, kCzynnosc);
  if (auto* blad = std::get_if<std::string>(&znalezione)) return BladMagazynu{*blad};
  const auto& lista = std::get<ListaElementow>(znalezione);
  if (!lista) return std::optional<std::string>{};

  Wartosc wartosc(secret_item_get_secret(SECRET_ITEM(lista->data)));
  if (!wartosc) return BladMagazynu{op.tekst(nullptr, kCzynnosc)};
  gsize dlugosc = 0;
  const gchar* bajty = secret_value_get(wartosc.get(), &dlugosc);
  std::string kopia(bajty, dlugosc);
  if (!utf8::poprawny(kopia)) {
    wymaz(kopia);
    return BladMagazynu{"Usługa sekretów: uszkodzone poświadczenie"};
  }
  return std::optional<std::string>{std::move(kopia)};
}

std::optional<BladMagazynu> zapisz_w(const Operacja& op, const std::string& cel,
                                     const std::string& tekst) {
  constexpr const char* kCzynnosc = "zapis nieudany";
  auto s = usluga(op, kCzynnosc);
  if (auto* blad = std::get_if<std::string>(&s)) return BladMagazynu{*blad};
  SecretService* serwis = std::get<0>(s).get();

  // Creating an item in a locked collection fails without a prompt, so the default collection
  // is unlocked first (through its prompt). A missing one is created by the store call.
  GError* surowy = nullptr;
  GObiekt<SecretCollection> kolekcja(secret_collection_for_alias_sync(
      serwis, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, op.anuluj(), &surowy));
  GBlad blad(surowy);
  if (blad) return BladMagazynu{op.tekst(blad, kCzynnosc)};
  if (kolekcja && secret_collection_get_locked(kolekcja.get())) {
    GList jedna = {kolekcja.get(), nullptr, nullptr};
    const gint odblokowane =
        secret_service_unlock_sync(serwis, &jedna, op.anuluj(), nullptr, &surowy);
    blad.reset(surowy);
    if (blad) return BladMagazynu{op.tekst(blad, kCzynnosc)};
    if (odblokowane < 1) return BladMagazynu{kTekstZablokowany};
  }

  // SecretValue copies the bytes into memory that libsecret wipes when it frees it.
  Wartosc wartosc(secret_value_new(tekst.data(), static_cast<gssize>(tekst.size()), "text/plain"));
  surowy = nullptr;
  secret_service_store_sync(serwis, schemat(), atrybuty(cel).get(), SECRET_COLLECTION_DEFAULT,
                            kEtykieta, wartosc.get(), op.anuluj(), &surowy);
  blad.reset(surowy);
  if (blad) return BladMagazynu{op.tekst(blad, kCzynnosc)};
  return std::nullopt;
}

std::optional<BladMagazynu> usun_z(const Operacja& op, const std::string& cel) {
  constexpr const char* kCzynnosc = "usunięcie nieudane";
  auto s = usluga(op, kCzynnosc);
  if (auto* blad = std::get_if<std::string>(&s)) return BladMagazynu{*blad};
  auto znalezione = elementy(op, std::get<0>(s).get(), cel, SECRET_SEARCH_NONE, kCzynnosc);
  if (auto* blad = std::get_if<std::string>(&znalezione)) return BladMagazynu{*blad};
  // Nothing found counts as done.
  for (GList* l = std::get<ListaElementow>(znalezione).get(); l != nullptr; l = l->next) {
    GError* surowy = nullptr;
    secret_item_delete_sync(SECRET_ITEM(l->data), op.anuluj(), &surowy);
    GBlad blad(surowy);
    if (blad) return BladMagazynu{op.tekst(blad, kCzynnosc)};
  }
  return std::nullopt;
}

}  // namespace

std::variant<std::optional<std::string>, BladMagazynu> MagazynSekretow::odczytaj() {
  return z_limitem<WynikOdczytu>(
      limit_, [cel = cel_](const Operacja& op) { return odczytaj_z(op, cel); },
      [](WynikOdczytu& spozniony) {
        auto* tekst = std::get_if<std::optional<std::string>>(&spozniony);
        if (tekst != nullptr && *tekst) wymaz(**tekst);
      });
}

std::optional<BladMagazynu> MagazynSekretow::zapisz(const std::string& tekst) {
  if (tekst.size() > NAJWIEKSZY_ZAPIS) return BladMagazynu{"Usługa sekretów: wartość za długa"};
  // The worker may outlive this call, so it keeps its own copy, wiped when it is done.
  auto kopia = std::make_shared<TajnyTekst>(tekst);
  return z_limitem<std::optional<BladMagazynu>>(limit_, [cel = cel_, kopia](const Operacja& op) {
    return zapisz_w(op, cel, kopia->tekst());
  });
}

std::optional<BladMagazynu> MagazynSekretow::usun() {
  return z_limitem<std::optional<BladMagazynu>>(
      limit_, [cel = cel_](const Operacja& op) { return usun_z(op, cel); });
}

std::unique_ptr<MagazynKlucza> utworz_magazyn_systemowy(const std::string& cel) {
  // AXO_LIMIT_USLUGI_SEKRETOW (seconds) shortens the limit for tests.
  auto limit = kLimitUslugiSekretow;
  if (const char* s = std::getenv("AXO_LIMIT_USLUGI_SEKRETOW")) {
    char* koniec = nullptr;
    const long sekundy = std::strtol(s, &koniec, 10);
    if (koniec != s && *koniec == '\0' && sekundy > 0 && sekundy <= 3600) {
      limit = std::chrono::milliseconds(sekundy * 1000);
    }
  }
  return std::make_unique<MagazynSekretow>(cel, limit);
}

}  // namespace axo
