// Credentials the assistant works with. Secrets are sealed at rest and never leave the core.

#include <sodium.h>

#include <memory>

#include "narzedzia.hpp"
#include "potwierdzenie.hpp"
#include "sejf.hpp"
#include "trasy.hpp"

namespace axo::rdzen::dane {

namespace {

using nlohmann::json;

// Names the action the device confirmed for sprawdz_potwierdzenie. The audit entry and audit event
// of the POST route spell the same text out again.
constexpr const char* kCzynnoscDodania = "access.add";

// Gives a revoked credential its own 409 code, apart from the answer for an unknown id. It does
// not return, so code after the call can rely on the state being active.
[[noreturn]] void odwolany() {
  throw BladApi(409, "E_CREDENTIAL_REVOKED", "Ten dostęp został odwołany.");
}

// Reads one text field of the secret. A missing or null field is an error when wymagany and an
// empty string otherwise; a present one must be text of at most najwiecej characters, and a
// required one must not be empty. The value comes back untrimmed, so a password keeps its spaces
// and callers trim names and hosts themselves.
std::string tekst_sekretu(const json& sekret, const char* pole, std::size_t najwiecej,
                          bool wymagany) {
  const auto it = sekret.find(pole);
  if (it == sekret.end() || it->is_null()) {
    if (wymagany) zly_wniosek(std::string("Brak pola secret.") + pole + ".");
    return {};
  }
  if (!it->is_string()) zly_wniosek(std::string("Pole secret.") + pole + " musi być tekstem.");
  const auto& wartosc = it->get_ref<const std::string&>();
  if ((wymagany && wartosc.empty()) || dlugosc_znakow(wartosc) > najwiecej) {
    zly_wniosek(std::string("Pole secret.") + pole + " ma nieprawidłową długość.");
  }
  return wartosc;
}

// Checks the secret record of a kind and derives the scope shown to users (no secret in it).
json zakres_dostepu(const std::string& rodzaj, const std::string& nazwa, const json& sekret) {
  if (!sekret.is_object()) zly_wniosek("Pole secret musi być obiektem.");
  if (rodzaj == "mail_app_password") {
    // Called only for its check; the password stays out of the scope, which is stored unsealed.
    tekst_sekretu(sekret, "password", 256, true);
    json zakres = {{"mailbox", nazwa}};
    const auto uzytkownik = przytnij(tekst_sekretu(sekret, "user", 256, false));
    if (!uzytkownik.empty()) zakres["user"] = uzytkownik;
    return zakres;
  }
  if (rodzaj == "computer_tunnel") {
    const auto host = przytnij(tekst_sekretu(sekret, "host", 253, true));
    const auto uzytkownik = przytnij(tekst_sekretu(sekret, "user", 64, true));
    // tekst_sekretu accepts a host of three spaces, since it is not empty before trimming, so
    // emptiness is tested again on the trimmed text.
    if (host.empty() || uzytkownik.empty()) zly_wniosek("Podaj adres i użytkownika komputera.");
    std::int64_t port = 22;
    // An absent or null port keeps 22. The integer test runs first, so 22.5 or "22" is refused
    // before get() is reached, and 0 or 65536 fails the range.
    if (const auto it = sekret.find("port"); it != sekret.end() && !it->is_null()) {
      if (!it->is_number_integer() || it->get<std::int64_t>() < 1 ||
          it->get<std::int64_t>() > 65535) {
        zly_wniosek("Pole secret.port musi być liczbą całkowitą od 1 do 65535.");
      }
      port = it->get<std::int64_t>();
    }
    const auto klucz = tekst_sekretu(sekret, "privateKey", 64000, false);
    const auto haslo = tekst_sekretu(sekret, "password", 256, false);
    // Equal emptiness means that both were sent or neither was. A key alone gives false == true
    // and passes, as does a password alone with true == false.
    if (klucz.empty() == haslo.empty()) {
      zly_wniosek("Podaj klucz prywatny albo hasło (jedno z nich).");
    }
    return {{"user", uzytkownik},
            {"host", host},
            {"port", port},
            {"auth", klucz.empty() ? "password" : "key"}};
  }
  if (rodzaj == "server_sudo") {
    tekst_sekretu(sekret, "password", 256, true);
    const auto serwer = przytnij(tekst_sekretu(sekret, "server", 80, false));
    json zakres = {{"server", serwer.empty() ? nazwa : serwer}};
    const auto alias = przytnij(tekst_sekretu(sekret, "sshTarget", 255, false));
    if (!alias.empty()) zakres["sshTarget"] = alias;
    return zakres;
  }
  if (rodzaj == "session_password") {
    tekst_sekretu(sekret, "password", 256, true);
    return json::object();
  }
  // Reached by a kind that matched no branch above. zly_wniosek must not return, since the
  // function has no value to give after it.
  zly_wniosek(
      "Pole kind musi mieć wartość mail_app_password, computer_tunnel, server_sudo albo "
      "session_password.");
}

json dostep_json(const Zapytanie& z) {
  // The columns are read by position, so this must keep step with the SELECT in the list route.
  // Parsing is set not to throw: scope text that is not valid JSON gives a discarded value, which
  // the next line turns into an empty object, so one such row does not break the whole list.
  auto zakres = json::parse(z.tekst(3), nullptr, false);
  if (!zakres.is_object()) zakres = json::object();
  return json{{"id", z.tekst(0)},
              {"kind", z.tekst(1)},
              {"name", z.tekst(2)},
              {"scope", std::move(zakres)},
              {"state", z.tekst(4)},
              {"createdAt", czas_iso(z.liczba(5))},
              {"lastUsedAt", z.pusta(6) ? json(nullptr) : json(czas_iso(z.liczba(6)))},
              {"revokedAt", z.pusta(7) ? json(nullptr) : json(czas_iso(z.liczba(7)))}};
}

// Demo credentials are written before the key exists; give the active ones a sealed value.
void uzupelnij_sekrety_demo(Baza& baza, Sejf& sejf) {
  // Ids are collected first under the lock, and sealing and writing follow after its release, so
  // the SELECT is finished before the rows it reads are changed.
  std::vector<std::string> brakujace;
  {
    std::lock_guard zamek(baza.blokada());
    auto z = baza.przygotuj("SELECT id FROM dostepy WHERE stan = 'active' AND sekret IS NULL");
    while (z.krok()) brakujace.push_back(z.tekst(0));
  }
  for (const auto& id : brakujace) {
    // 12 random bytes become 24 hex digits, and the buffer of 12 * 2 + 1 = 25 leaves room for the
    // terminating zero that sodium_bin2hex writes.
    unsigned char losowe[12];
    randombytes_buf(losowe, sizeof losowe);
    char hex[sizeof losowe * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, losowe, sizeof losowe);
    const auto zaszyfrowany = sejf.zaszyfruj(json{{"password", hex}}.dump());
    sodium_memzero(hex, sizeof hex);
    // The NULL test is repeated because the lock was free in between; a value stored meanwhile is
    // kept.
    baza.wykonaj("UPDATE dostepy SET sekret = ? WHERE id = ? AND sekret IS NULL",
                 {zaszyfrowany, id});
  }
}

}  // namespace

// Adds the list, add, revoke and check routes. The handlers hold baza and publikator by reference,
// so both must outlive trasy. Adding and revoking write the row and its audit entry in one
// Transakcja, commit, and only then publish, so that subscribers hear of committed changes alone.
void trasy_dostepow(std::vector<Trasa>& trasy, Baza& baza, Publikator& publikator,
                    const std::filesystem::path& katalog_danych) {
  // Shared so that the key object lives on in the add and check handlers after this function
  // returns. Revoking needs no key, as it only clears the sealed value.
  auto sejf = std::make_shared<Sejf>(katalog_danych / "klucz-dostepow");
  try {
    uzupelnij_sekrety_demo(baza, *sejf);
  } catch (const BladApi&) {
    // Without a usable key the demo credentials stay without a value; checking them says so.
  }

  trasy.push_back({"GET", "/api/dostepy",
                   [&baza](const Zadanie&) {
                     std::lock_guard zamek(baza.blokada());
                     // The sealed value is not selected, so it cannot reach the response. stan <>
                     // 'active' is 0 for active rows and 1 for others, which lists active
                     // credentials first.
                     auto z = baza.przygotuj(
                         "SELECT id, rodzaj, nazwa, zakres, stan, utworzono, ostatnio_uzyto, "
                         "odwolano FROM dostepy ORDER BY stan <> 'active', utworzono, id");
                     json pozycje = json::array();
                     while (z.krok()) pozycje.push_back(dostep_json(z));
                     return odpowiedz({{"items", std::move(pozycje)}});
                   },
                   true});

  trasy.push_back(
      {"POST", "/api/dostepy",
       [&baza, &publikator, sejf](const Zadanie& z) {
         const auto& cialo = cialo_obiekt(z);
         const auto rodzaj = wymagane_pole_tekstowe(cialo, "kind");
         const auto nazwa_wyslana = wymagane_pole_tekstowe(cialo, "name");
         const auto nazwa = przytnij(nazwa_wyslana);
         if (nazwa.empty() || dlugosc_znakow(nazwa) > 80) {
           zly_wniosek("Nazwa dostępu musi mieć od 1 do 80 znaków.");
         }
         // operator[] on a const json object requires the key to exist, so this test has to
         // precede the next line.
         if (!cialo.contains("secret")) zly_wniosek("Brak pola secret.");
         const auto& sekret = cialo["secret"];
         const auto zakres = zakres_dostepu(rodzaj, nazwa, sekret);

         // The device signed exactly these three members as it sent them.
         const json podpisane = {
             {"kind", cialo["kind"]}, {"name", cialo["name"]}, {"secret", sekret}};
         // Runs before anything is sealed or stored. A body without confirmation hands JSON null
         // to the check.
         sprawdz_potwierdzenie(baza, z.urzadzenie, kCzynnoscDodania, podpisane,
                               cialo.value("confirmation", json()), z.teraz);

         // Kept in a named, writable string so that the plain text can be overwritten as soon as
         // it is sealed.
         auto jawny = sekret.dump();
         const auto zaszyfrowany = sejf->zaszyfruj(jawny);
         sodium_memzero(jawny.data(), jawny.size());
         const auto id = nowy_identyfikator("dst");
         std::int64_t id_audytu = 0;
         {
           Transakcja transakcja(baza);
           {
             // Checked in the same transaction as the insert. Only active rows count, so the name
             // of a revoked credential can be used again.
             auto zapytanie =
                 baza.przygotuj("SELECT 1 FROM dostepy WHERE nazwa = ? AND stan = 'active'");
             zapytanie.wiaz(1, nazwa);
             if (zapytanie.krok()) konflikt("Dostęp o tej nazwie już istnieje.");
           }
           baza.wykonaj(
               "INSERT INTO dostepy (id, rodzaj, nazwa, zakres, stan, sekret, utworzono) "
               "VALUES (?, ?, ?, ?, 'active', ?, ?)",
               {id, rodzaj, nazwa, zakres.dump(), zaszyfrowany, z.teraz});
           // cofnij_czynnosc has no branch for access actions, so neither adding nor revoking can
           // be reversed through the audit log.
           WpisAudytu wpis{aktor_urzadzenia(z), "access.add", "critical"};
           wpis.opis = "Dodano dostęp " + nazwa;
           id_audytu = zapisz_audyt(baza, z.teraz, wpis);
           transakcja.zatwierdz();
         }
         publikator.opublikuj("access.changed", {{"id", id}, {"change", "add"}});
         publikator.opublikuj("audit.entry", {{"id", id_audytu}, {"action", "access.add"}});
         return odpowiedz({{"id", id}, {"name", nazwa}, {"kind", rodzaj}, {"state", "active"}},
                          201);
       },
       true});

  trasy.push_back(
      {"DELETE", "/api/dostepy/{}",
       [&baza, &publikator](const Zadanie& z) {
         const std::string& id = z.parametry.at(0);
         std::int64_t id_audytu = 0;
         std::string nazwa;
         {
           Transakcja transakcja(baza);
           {
             auto zapytanie = baza.przygotuj("SELECT stan, nazwa FROM dostepy WHERE id = ?");
             zapytanie.wiaz(1, id);
             if (!zapytanie.krok()) nie_znaleziono("Nie ma takiego dostępu.");
             if (zapytanie.tekst(0) != "active") odwolany();
             nazwa = zapytanie.tekst(1);
           }
           // The sealed value is dropped for good; a revoked credential cannot come back.
           baza.wykonaj(
               "UPDATE dostepy SET stan = 'revoked', odwolano = ?, sekret = NULL WHERE id = ?",
               {z.teraz, id});
           WpisAudytu wpis{aktor_urzadzenia(z), "access.revoke", "critical"};
           wpis.opis = "Odwołano dostęp " + nazwa;
           id_audytu = zapisz_audyt(baza, z.teraz, wpis);
           transakcja.zatwierdz();
         }
         publikator.opublikuj("access.changed", {{"id", id}, {"change", "revoke"}});
         publikator.opublikuj("audit.entry", {{"id", id_audytu}, {"action", "access.revoke"}});
         return odpowiedz({{"id", id}, {"state", "revoked"}, {"revokedAt", czas_iso(z.teraz)}});
       },
       true});

  // The local core cannot log in to mailboxes or servers; it checks that the stored value is
  // intact and readable with the current key, and says so with the mode "stored".
  trasy.push_back(
      {"POST", "/api/dostepy/{}/sprawdz",
       [&baza, &publikator, sejf](const Zadanie& z) {
         cialo_obiekt(z);
         const std::string& id = z.parametry.at(0);
         // Only the read happens under the lock; unsealing works on this copy after the lock is
         // released.
         std::optional<std::string> zaszyfrowany;
         {
           std::lock_guard zamek(baza.blokada());
           auto zapytanie = baza.przygotuj("SELECT stan, sekret FROM dostepy WHERE id = ?");
           zapytanie.wiaz(1, id);
           if (!zapytanie.krok()) nie_znaleziono("Nie ma takiego dostępu.");
           if (zapytanie.tekst(0) != "active") odwolany();
           zaszyfrowany = zapytanie.tekst_lub_brak(1);
         }
         // The answer for an active row with no sealed value, such as a demo credential left
         // without one at start.
         json wynik = {{"ok", false}, {"reason", "missing"}};
         if (zaszyfrowany) {
           auto jawny = sejf->odszyfruj(*zaszyfrowany);
           // A missing value is an ordinary answer with ok false, but a value the key cannot open
           // is an error, 503.
           if (!jawny) {
             throw BladApi(503, "E_CREDENTIAL_KEY_UNAVAILABLE",
                           "Zapisanej wartości nie można odczytać obecnym kluczem.");
           }
           sodium_memzero(jawny->data(), jawny->size());
           wynik = {{"ok", true}, {"mode", "stored"}};
         }
         WpisAudytu wpis{aktor_urzadzenia(z), "access.check", "read",
                         wynik["ok"].get<bool>() ? "ok" : "failed"};
         wpis.opis = "Sprawdzenie dostępu " + id;
         const auto id_audytu = zapisz_audyt(baza, z.teraz, wpis);
         publikator.opublikuj("audit.entry", {{"id", id_audytu}, {"action", "access.check"}});
         return odpowiedz(std::move(wynik));
       },
       true});
}

}  // namespace axo::rdzen::dane
