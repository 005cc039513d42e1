#include "platforma/linux/magazyn_sekretow.hpp"

#include <libsecret/secret.h>

#include "klucz/bezpieczny_bufor.hpp"
#include "klucz/magazyn_pamieci.hpp"
#include "klucz/utf8.hpp"
#include "platforma/magazyn_systemowy.hpp"

namespace axo {

namespace {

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

struct ZwolnijBlad {
  void operator()(GError* e) const { g_error_free(e); }
};
using Blad = std::unique_ptr<GError, ZwolnijBlad>;

struct ZwolnijWartosc {
  void operator()(SecretValue* v) const { secret_value_unref(v); }
};
using Wartosc = std::unique_ptr<SecretValue, ZwolnijWartosc>;

std::string opis(const Blad& blad) {
  return blad && blad->message ? blad->message : "nieznany błąd";
}

}  // namespace

std::variant<std::optional<std::string>, BladMagazynu> MagazynSekretow::odczytaj() {
  GError* surowy = nullptr;
  Wartosc wartosc(secret_password_lookup_binary_sync(schemat(), nullptr, &surowy, "cel",
                                                     cel_.c_str(), nullptr));
  Blad blad(surowy);
  if (blad) return BladMagazynu{"Usługa sekretów: odczyt nieudany (" + opis(blad) + ")"};
  if (!wartosc) return std::optional<std::string>{};
  gsize dlugosc = 0;
  const gchar* bajty = secret_value_get(wartosc.get(), &dlugosc);
  std::string kopia(bajty, dlugosc);
  if (!utf8::poprawny(kopia)) {
    wymaz(kopia);
    return BladMagazynu{"Usługa sekretów: uszkodzone poświadczenie"};
  }
  return std::optional<std::string>{std::move(kopia)};
}

std::optional<BladMagazynu> MagazynSekretow::zapisz(const std::string& tekst) {
  if (tekst.size() > NAJWIEKSZY_ZAPIS) return BladMagazynu{"Usługa sekretów: wartość za długa"};
  // SecretValue copies the bytes into memory that libsecret wipes when it frees it.
  Wartosc wartosc(secret_value_new(tekst.data(), static_cast<gssize>(tekst.size()), "text/plain"));
  GError* surowy = nullptr;
  secret_password_store_binary_sync(schemat(), SECRET_COLLECTION_DEFAULT, kEtykieta, wartosc.get(),
                                    nullptr, &surowy, "cel", cel_.c_str(), nullptr);
  Blad blad(surowy);
  if (blad) return BladMagazynu{"Usługa sekretów: zapis nieudany (" + opis(blad) + ")"};
  return std::nullopt;
}

std::optional<BladMagazynu> MagazynSekretow::usun() {
  GError* surowy = nullptr;
  // FALSE without an error means there was nothing to delete, which counts as done.
  secret_password_clear_sync(schemat(), nullptr, &surowy, "cel", cel_.c_str(), nullptr);
  Blad blad(surowy);
  if (blad) return BladMagazynu{"Usługa sekretów: usunięcie nieudane (" + opis(blad) + ")"};
  return std::nullopt;
}

std::unique_ptr<MagazynKlucza> utworz_magazyn_systemowy(const std::string& cel) {
  return std::make_unique<MagazynSekretow>(cel);
}

}  // namespace axo
