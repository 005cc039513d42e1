// The identity commands, signing and the cache, over the in-memory key store.

#include <gtest/gtest.h>
#include <sodium.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "klucz/czas.hpp"
#include "klucz/kryptografia.hpp"
#include "klucz/magazyn_pamieci.hpp"
#include "klucz/polecenia_tozsamosci.hpp"
#include "klucz/tozsamosc.hpp"

namespace axo {
namespace {

// Drives the key and identity commands through a Stan whose key store and consent provider are
// in-memory doubles. The fixture hands both to the state but keeps raw pointers, so a test can
// plant bytes, inject failures, count reads or switch the user's answer between commands. Errors
// are compared as texts, and signatures are checked directly with libsodium rather than by the
// code under test. A key must exist before pairing data can be saved or a text signed. Tests that
// need an empty cache build another Stan, because a record once read or written is answered from
// memory.
class ZgodaLiczona final : public DostawcaZgody {
 public:
  std::string nazwa() const override { return "liczona"; }
  // The question is recorded before the answer is returned, so refused requests show up in
  // `pytania` as well.
  bool zapytaj(const std::string& pytanie) override {
    pytania.push_back(pytanie);
    return odpowiedz;
  }
  std::vector<std::string> pytania;
  bool odpowiedz = true;
};

class Tozsamosc : public ::testing::Test {
 protected:
  // Each raw pointer is taken before its std::move, because the unique_ptr is empty afterwards.
  // The pointers stay usable as long as nothing replaces `stan.magazyn` or `stan.zgoda`.
  void SetUp() override {
    auto m = std::make_unique<MagazynPamieci>();
    magazyn = m.get();
    stan.magazyn = std::move(m);
    auto z = std::make_unique<ZgodaLiczona>();
    zgoda = z.get();
    stan.zgoda = std::move(z);
  }

  // A second shell over the same stored bytes: nothing cached.
  std::unique_ptr<Stan> nowy_stan_z_tym_samym_zapisem() {
    // Consent here comes from a separate ZgodaAtrapa, so questions asked by this shell do not
    // appear in the fixture's `zgoda->pytania`.
    auto drugi = std::make_unique<Stan>();
    auto m = std::make_unique<MagazynPamieci>();
    m->podloz(magazyn->zawartosc());
    drugi->magazyn = std::move(m);
    drugi->zgoda = std::make_unique<ZgodaAtrapa>();
    return drugi;
  }

  // Turns success into a text too, so one EXPECT_EQ covers both outcomes. Only BladPolecenia is
  // caught; another exception type escapes and fails the test.
  std::string blad(const std::function<void()>& f) {
    try {
      f();
    } catch (const BladPolecenia& b) {
      return b.what();
    }
    return "(bez błędu)";
  }

  Stan stan;
  MagazynPamieci* magazyn = nullptr;
  ZgodaLiczona* zgoda = nullptr;
};

// Returns false for malformed input instead of failing, so a negative expectation also holds for
// text that is not Base64 at all.
bool weryfikuj(const std::string& klucz_b64, const std::string& tekst,
               const std::string& podpis_b64) {
  const auto klucz = base64_dekoduj(klucz_b64);
  const auto podpis = base64_dekoduj(podpis_b64);
  // libsodium gets bare pointers and reads exactly 32 key bytes and 64 signature bytes, so both
  // lengths must be settled before the call.
  if (!klucz || !podpis || klucz->size() != 32 || podpis->size() != 64) return false;
  return crypto_sign_verify_detached(podpis->data(),
                                     reinterpret_cast<const unsigned char*>(tekst.data()),
                                     tekst.size(), klucz->data()) == 0;
}

// Puts a syntactically valid record with the given `klucz` text into the store.
std::string zapis_z_kluczem(const std::string& klucz) {
  // The key text goes in unescaped, which is fine for Base64 but would break the JSON if it held a
  // quote or backslash. nazwa and poziom are left out, and such a record still reads as valid.
  return "{\"klucz\":\"" + klucz + "\",\"deviceId\":\"dev-1\",\"utworzono\":\"x\"}";
}

// A shell state over a memory store holding `bajty` (nothing when absent) whose reads fail with
// `awaria` when given; `pamiec` is set to that store.
std::shared_ptr<Stan> stan_nad_pamiecia(const std::optional<std::string>& bajty,
                                        const std::optional<std::string>& awaria,
                                        MagazynPamieci*& pamiec) {
  // The state is shared because zacznij_odczyt_zawczasu is given the shared pointer itself.
  auto s = std::make_shared<Stan>();
  auto m = std::make_unique<MagazynPamieci>();
  pamiec = m.get();
  pamiec->podloz(bajty);
  pamiec->ustaw_awarie(awaria);
  s->magazyn = std::move(m);
  s->zgoda = std::make_unique<ZgodaAtrapa>();
  return s;
}

TEST_F(Tozsamosc, TworzenieZapisOdczytIPodpisy) {
  // A missing record is an ordinary null result for reading, while saving pairing data and signing
  // both fail, because neither creates a key on its own.
  EXPECT_TRUE(tozsamosc_wczytaj(stan).is_null());
  EXPECT_EQ(blad([&] { tozsamosc_zapisz(stan, "dev-1", std::nullopt, std::nullopt); }),
            "Brak klucza urządzenia");
  EXPECT_EQ(blad([&] { podpisz_tekst(stan, "KELVRA-AXO-WS-V1\na\nb"); }), "Brak klucza urządzenia");

  // The clock is read on both sides of the creation because a second may tick over in between.
  // With 100 before and 101 after, either one is a correct creation time.
  const std::int64_t przed = sekundy_systemowe();
  const std::string publiczny = klucz_utworz(stan).get<std::string>();
  const std::int64_t po = sekundy_systemowe();
  // A 32-byte public key takes 11 Base64 groups of 4 characters, hence 44.
  EXPECT_EQ(publiczny.size(), 44u);
  EXPECT_EQ(zgoda->pytania, std::vector<std::string>{"Utworzenie klucza urządzenia"});

  EXPECT_EQ(klucz_utworz(stan).get<std::string>(), publiczny);
  EXPECT_EQ(zgoda->pytania.size(), 1u) << "an existing key needs no consent";

  // Parses the store's bytes directly, so the check sees what was really written and not what the
  // cache holds.
  const auto zapisany = zapis_z_tekstu(*magazyn->zawartosc());
  ASSERT_TRUE(zapisany);
  EXPECT_FALSE(zapisany->deviceId);
  const std::string utworzono = zapisany->utworzono;
  EXPECT_TRUE(utworzono == czas_utc_tekst(przed) || utworzono == czas_utc_tekst(po)) << utworzono;

  // The name is 100 characters long and comes back as 80, while the other fields return as given.
  tozsamosc_zapisz(stan, "dev-1", std::string(100, 'x'), "full");
  const auto wczytana = tozsamosc_wczytaj(stan);
  EXPECT_EQ(wczytana["kluczPubliczny"], publiczny);
  EXPECT_EQ(wczytana["deviceId"], "dev-1");
  EXPECT_EQ(wczytana["nazwa"], std::string(80, 'x'));
  EXPECT_EQ(wczytana["poziom"], "full");
  EXPECT_EQ(wczytana["utworzono"], utworzono);
  // Together with the five fields checked above, the size proves that nothing else is handed out,
  // in particular not the stored `klucz`.
  EXPECT_EQ(wczytana.size(), 5u);

  // What was written survives a restart: a fresh cache reads the same key back.
  auto drugi = nowy_stan_z_tym_samym_zapisem();
  EXPECT_EQ(tozsamosc_wczytaj(*drugi)["kluczPubliczny"], publiczny);
  const std::string tekst = "KELVRA-AXO-CONFIRM-V1\ndev-1\naccess.add\nhash\n1";
  EXPECT_TRUE(weryfikuj(publiczny, tekst, podpisz_tekst(*drugi, tekst).get<std::string>()));
  // The counter-check: one added character must break verification, otherwise the success above
  // would prove little.
  EXPECT_FALSE(weryfikuj(publiczny, tekst + "x", podpisz_tekst(*drugi, tekst).get<std::string>()));

  // The result is a pair of device identifier and signature. The signed text is built from the
  // prefix, the nonce and the stored identifier, so "n-1" and "dev-1" give the three lines
  // verified below.
  const auto wyzwanie = rdzen_podpisz_wyzwanie(*drugi, "n-1");
  ASSERT_EQ(wyzwanie.size(), 2u);
  EXPECT_EQ(wyzwanie[0], "dev-1");
  EXPECT_TRUE(weryfikuj(publiczny, "KELVRA-AXO-WS-V1\nn-1\ndev-1", wyzwanie[1].get<std::string>()));

  // An absent deviceId clears the stored one instead of keeping it. The key itself stays, so
  // reading still returns a record, but a challenge can no longer be answered.
  tozsamosc_zapisz(stan, std::nullopt, std::nullopt, std::nullopt);
  EXPECT_TRUE(tozsamosc_wczytaj(stan)["deviceId"].is_null());
  EXPECT_EQ(blad([&] { rdzen_podpisz_wyzwanie(stan, "n"); }), "Urządzenie nie jest sparowane");
}

TEST_F(Tozsamosc, PamiecPodrecznaOszczedzaMagazyn) {
  // The key is created in the fixture's shell, so the read counter examined below belongs to a
  // store that only the signing threads have touched.
  klucz_utworz(stan);
  auto drugi = nowy_stan_z_tym_samym_zapisem();
  auto* m = static_cast<MagazynPamieci*>(drugi->magazyn.get());
  // Callers arriving together on several threads still cause a single read of the store.
  std::vector<std::thread> watki;
  std::atomic<int> podpisy{0};
  for (int i = 0; i < 8; ++i) {
    watki.emplace_back([&] {
      for (int k = 0; k < 5; ++k) {
        // A 64-byte signature takes 22 Base64 groups of 4 characters, hence 88. Eight threads
        // signing five times each must therefore count to 40.
        if (podpisz_tekst(*drugi, "KELVRA-AXO-WS-V1\na\nb").get<std::string>().size() == 88) {
          ++podpisy;
        }
      }
    });
  }
  // Joining first makes both counters final before they are compared.
  for (auto& w : watki) w.join();
  EXPECT_EQ(podpisy.load(), 40);
  EXPECT_EQ(m->liczba_odczytow(), 1);
}

TEST_F(Tozsamosc, NazwaPrzycinanaDo80ZnakowUnicode) {
  klucz_utworz(stan);
  std::string nazwa;
  for (int i = 0; i < 100; ++i) nazwa += "ż";
  tozsamosc_zapisz(stan, std::nullopt, nazwa, std::nullopt);
  // "ż" takes two bytes in UTF-8, so 80 characters are 160 bytes. A limit counted in bytes would
  // keep only 40 letters.
  EXPECT_EQ(tozsamosc_wczytaj(stan)["nazwa"], nazwa.substr(0, 160));
}

TEST_F(Tozsamosc, IdentyfikatorUrzadzenia) {
  klucz_utworz(stan);
  // 20 + 20 + 14 + 10 gives exactly 64 characters, the longest accepted length, and covers lower
  // case, upper case, digits and the hyphen. One more character is refused.
  const std::string dobre64 =
      std::string(20, 'a') + std::string(20, 'Z') + std::string(14, '0') + std::string(10, '-');
  struct Przypadek {
    std::string id;
    bool dobry;
  };
  const Przypadek przypadki[] = {
      {dobre64, true},  {"a", true},           {dobre64 + "a", false}, {"", false},
      {"dev_1", false}, {"urządzenie", false}, {"dev 1", false},       {"dev.1", false},
  };
  for (const auto& p : przypadki) {
    SCOPED_TRACE(p.id);
    // Each round starts from a known identifier, so a refused value can be told apart from one
    // left behind by the previous case.
    tozsamosc_zapisz(stan, "przed", std::nullopt, std::nullopt);
    const std::string wynik =
        blad([&] { tozsamosc_zapisz(stan, p.id, std::nullopt, std::nullopt); });
    if (p.dobry) {
      EXPECT_EQ(wynik, "(bez błędu)");
      EXPECT_EQ(identyfikator_urzadzenia(stan), p.id);
    } else {
      EXPECT_EQ(wynik, "Nieprawidłowy identyfikator urządzenia");
      EXPECT_EQ(identyfikator_urzadzenia(stan), "przed") << "nothing is written";
    }
  }
}

TEST_F(Tozsamosc, UszkodzoneZapisy) {
  const std::string ziarno = std::string(43, 'A') + "=";  // 32 zero bytes
  struct Przypadek {
    std::string bajty;
    std::string blad_odczytu;  // tozsamosc_wczytaj and klucz_utworz
  };
  // The cases move inwards: bytes that are not UTF-8, then JSON that lacks the fields or is
  // followed by a second object, then a readable record whose key is not properly padded Base64 of
  // 32 bytes. Each layer has its own error text, and all three commands must report the same one.
  const Przypadek przypadki[] = {
      {"\xff\xfe{}", "Pamięć: uszkodzone poświadczenie"},
      {"{}", "uszkodzone poświadczenie urządzenia"},
      {zapis_z_kluczem(ziarno) + zapis_z_kluczem(ziarno), "uszkodzone poświadczenie urządzenia"},
      {zapis_z_kluczem(std::string(43, 'A')), "uszkodzony klucz urządzenia"},  // no padding
      {zapis_z_kluczem(std::string(40, 'A') + "AA=="), "uszkodzony klucz urządzenia"},  // 31
      {zapis_z_kluczem(std::string(44, 'A')), "uszkodzony klucz urządzenia"},           // 33 bytes
  };
  for (const auto& p : przypadki) {
    SCOPED_TRACE(p.bajty);
    Stan s;
    auto m = std::make_unique<MagazynPamieci>();
    m->podloz(p.bajty);
    s.magazyn = std::move(m);
    s.zgoda = std::make_unique<ZgodaAtrapa>();
    // The second round shows that the error repeats. If the first failure were remembered as "no
    // record", klucz_utworz would go on to create a key over the damaged one.
    for (int proba = 0; proba < 2; ++proba) {
      EXPECT_EQ(blad([&] { tozsamosc_wczytaj(s); }), p.blad_odczytu);
      EXPECT_EQ(blad([&] { klucz_utworz(s); }), p.blad_odczytu);
      EXPECT_EQ(blad([&] { podpisz_tekst(s, "KELVRA-AXO-WS-V1\na\nb"); }), p.blad_odczytu);
    }
    // The identifier comes from a readable record even when its key is broken.
    const bool czytelny = p.blad_odczytu == "uszkodzony klucz urządzenia";
    EXPECT_EQ(identyfikator_urzadzenia(s),
              czytelny ? std::optional<std::string>("dev-1") : std::nullopt);
    EXPECT_EQ(*static_cast<MagazynPamieci*>(s.magazyn.get())->zawartosc(), p.bajty)
        << "a damaged record is never overwritten";
    // Deletion does not need to understand the record, which leaves a way out of a damaged store:
    // afterwards it reads as empty.
    EXPECT_TRUE(tozsamosc_usun(s).is_null());
    EXPECT_TRUE(tozsamosc_wczytaj(s).is_null());
  }
  // The valid record with the same seed shape reads fine.
  magazyn->podloz(zapis_z_kluczem(ziarno));
  // The fixture's state has read nothing so far in this test, so the planted bytes are really read
  // and not hidden by a cached record.
  EXPECT_EQ(tozsamosc_wczytaj(stan)["deviceId"], "dev-1");
}

TEST_F(Tozsamosc, ZgodaIAwarieMagazynu) {
  zgoda->odpowiedz = false;
  EXPECT_EQ(blad([&] { klucz_utworz(stan); }),
            "Brak zgody użytkownika na utworzenie klucza urządzenia");
  // A refusal leaves no trace: the store stays empty and reading still reports no identity.
  EXPECT_FALSE(magazyn->zawartosc());
  EXPECT_TRUE(tozsamosc_wczytaj(stan).is_null());

  zgoda->odpowiedz = true;
  EXPECT_TRUE(tozsamosc_usun(stan).is_null()) << "deleting nothing succeeds";
  const std::string publiczny = klucz_utworz(stan).get<std::string>();
  tozsamosc_zapisz(stan, "dev-1", std::nullopt, std::nullopt);

  magazyn->ustaw_awarie("dysk");
  // The store's own reason is carried in brackets inside the command's error text.
  EXPECT_EQ(blad([&] { tozsamosc_zapisz(stan, "dev-2", std::nullopt, std::nullopt); }),
            "Pamięć: zapis nieudany (dysk)");
  EXPECT_EQ(identyfikator_urzadzenia(stan), "dev-1") << "a failed write keeps the cache";
  EXPECT_EQ(blad([&] { tozsamosc_usun(stan); }), "Pamięć: usunięcie nieudane (dysk)");
  // A failed deletion keeps the cached record too. The store is still failing here, so this answer
  // can only come from memory.
  EXPECT_EQ(tozsamosc_wczytaj(stan)["kluczPubliczny"], publiczny);

  // The store is repaired at the same moment consent is withdrawn, so the refusal is the only
  // possible cause of the next error.
  zgoda->odpowiedz = false;
  magazyn->ustaw_awarie(std::nullopt);
  EXPECT_EQ(blad([&] { tozsamosc_usun(stan); }), "Brak zgody użytkownika");
  EXPECT_TRUE(magazyn->zawartosc());

  zgoda->odpowiedz = true;
  tozsamosc_usun(stan);
  EXPECT_TRUE(tozsamosc_wczytaj(stan).is_null());
  EXPECT_NE(klucz_utworz(stan).get<std::string>(), publiczny) << "a new key after deletion";

  // A read failure without a cached record is reported, and klucz_utworz asks first.
  auto drugi = nowy_stan_z_tym_samym_zapisem();
  static_cast<MagazynPamieci*>(drugi->magazyn.get())->ustaw_awarie("zablokowany");
  EXPECT_EQ(blad([&] { klucz_utworz(*drugi); }), "Pamięć: odczyt nieudany (zablokowany)");
  // Unlike the commands, this lookup swallows the read failure and reports no identifier.
  EXPECT_EQ(identyfikator_urzadzenia(*drugi), std::nullopt);

  // Over-long record: a poziom that pushes the text past 2560 bytes is refused.
  EXPECT_EQ(blad([&] { tozsamosc_zapisz(stan, "dev-3", std::nullopt, std::string(2600, 'p')); }),
            "Pamięć: wartość za długa");
}

TEST_F(Tozsamosc, PodpisujeTylkoTekstyProtokolu) {
  klucz_utworz(stan);
  // Seven lines joined by six newlines, the shape required after the KELVRA-AXO-V1 prefix. The
  // cases below vary it by one piece at a time.
  const std::string siedem = "KELVRA-AXO-V1\nGET\n/api/x\nh\n1\nn\nd";
  struct Przypadek {
    std::string tekst;
    bool przyjety;
  };
  // The first line must match a known prefix exactly, and each prefix fixes the number of lines: 7
  // for V1, 5 for CONFIRM, 3 for WS. Empty lines count, so V1 followed by six newlines passes,
  // while a trailing newline adds an eighth line and fails. Counts are not interchangeable: five
  // lines are right for CONFIRM but wrong for V1.
  const Przypadek przypadki[] = {
      {siedem, true},
      {"KELVRA-AXO-V1\n\n\n\n\n\n", true},
      {"KELVRA-AXO-V1\nGET\n/api/x\nh\n1\nn", false},
      {siedem + "\nx", false},
      {siedem + "\n", false},
      {"KELVRA-AXO-V2\nGET\n/api/x\nh\n1\nn\nd", false},
      {"KELVRA-AXO-V1 \nGET\n/api/x\nh\n1\nn\nd", false},
      {"KELVRA-AXO-V1\r\nGET\n/api/x\nh\n1\nn\nd", false},
      {"KELVRA-AXO-CONFIRM-V1\na\nb\nc\nd", true},
      {"KELVRA-AXO-CONFIRM-V1\na\nb\nc\nd\ne\nf", false},
      {"KELVRA-AXO-V1\na\nb\nc\nd", false},
      {"KELVRA-AXO-WS-V1\nnonce\ndev", true},
      {"KELVRA-AXO-WS-V1\nnonce\ndev\n", false},
      {"KELVRA-AXO-WS-V1", false},
      {"", false},
      {"podpisz mnie", false},
  };
  for (const auto& p : przypadki) {
    SCOPED_TRACE(p.tekst);
    const std::string wynik = blad([&] { podpisz_tekst(stan, p.tekst); });
    EXPECT_EQ(wynik,
              p.przyjety ? "(bez błędu)" : "Ten tekst nie jest komunikatem protokołu Kelvra Axo");
  }
}

TEST_F(Tozsamosc, OdczytZawczasuZastepujePierwszyOdczytStrony) {
  struct Przypadek {
    std::optional<std::string> bajty;
    std::optional<std::string> awaria;
    std::string pierwszy;  // deviceId of the first read, "null" for none, or the error
    int odczyty_po_pierwszym;
    int odczyty_po_drugim;  // the failure is gone by then
  };
  const std::string ziarno = std::string(43, 'A') + "=";
  // A found record is cached, so the second read costs nothing and the count stays at 1. Absence
  // is not cached, so the second read asks the store again and the count reaches 2. A failing read
  // is not counted, which gives 0, and the failure is not kept: the second read goes to the store
  // and succeeds.
  const Przypadek przypadki[] = {
      {zapis_z_kluczem(ziarno), std::nullopt, "dev-1", 1, 1},
      {std::nullopt, std::nullopt, "null", 1, 2},
      {zapis_z_kluczem(ziarno), "dysk", "Pamięć: odczyt nieudany (dysk)", 0, 1},
  };
  for (const auto& p : przypadki) {
    SCOPED_TRACE(p.pierwszy);
    MagazynPamieci* pamiec = nullptr;
    auto s = stan_nad_pamiecia(p.bajty, p.awaria, pamiec);
    zacznij_odczyt_zawczasu(s);
    // Folds record, absence and error into one text so that a single table column can hold each
    // outcome.
    const auto odczyt = [&] {
      try {
        const auto t = tozsamosc_wczytaj(*s);
        return t.is_null() ? std::string("null") : t["deviceId"].get<std::string>();
      } catch (const BladPolecenia& b) {
        return std::string(b.what());
      }
    };
    EXPECT_EQ(odczyt(), p.pierwszy);
    EXPECT_EQ(pamiec->liczba_odczytow(), p.odczyty_po_pierwszym) << "the read ahead stands for it";
    pamiec->ustaw_awarie(std::nullopt);
    EXPECT_EQ(odczyt(), p.bajty ? "dev-1" : "null");
    EXPECT_EQ(pamiec->liczba_odczytow(), p.odczyty_po_drugim) << "later reads as before";
  }
}

TEST_F(Tozsamosc, OdpowiedzBezCzekaniaTylkoGdyJestZnana) {
  struct Przypadek {
    std::optional<std::string> bajty;
    std::optional<std::string> awaria;
    std::string oczekiwana;  // deviceId, "null" for a known absence, "-" for not known now
  };
  const std::string ziarno = std::string(43, 'A') + "=";
  const Przypadek przypadki[] = {
      {zapis_z_kluczem(ziarno), std::nullopt, "dev-1"},
      {std::nullopt, std::nullopt, "null"},
      {zapis_z_kluczem(ziarno), "dysk", "-"},  // the command reports the failure
  };
  // The two kinds of empty differ: no value means the answer is not known at this moment, while a
  // JSON null means it is known that there is no identity.
  const auto opis = [](const std::optional<nlohmann::json>& t) {
    if (!t) return std::string("-");
    return t->is_null() ? std::string("null") : (*t)["deviceId"].get<std::string>();
  };
  for (const auto& p : przypadki) {
    SCOPED_TRACE(p.oczekiwana);
    MagazynPamieci* pamiec = nullptr;
    auto s = stan_nad_pamiecia(p.bajty, p.awaria, pamiec);
    EXPECT_EQ(opis(tozsamosc_bez_czekania(*s)), "-") << "nothing known before any read";
    zacznij_odczyt_zawczasu(s);
    // Waiting for the read to finish keeps the later expectations independent of thread timing.
    s->odczyt_zawczasu.wartosc.wait();
    {
      // This same thread holds the lock, so the call must give up at once instead of waiting for
      // it. The block ends before the next look, which needs the lock free.
      std::lock_guard czytany(s->tozsamosc.blokada);  // as while the store is being read
      EXPECT_EQ(opis(tozsamosc_bez_czekania(*s)), "-");
    }
    EXPECT_EQ(opis(tozsamosc_bez_czekania(*s)), p.oczekiwana);
    // Looking neither took the read ahead (the page's first read still gets its outcome) nor
    // asked the store again.
    EXPECT_TRUE(s->odczyt_zawczasu.wartosc.valid());
    EXPECT_EQ(pamiec->liczba_odczytow(), p.awaria ? 0 : 1);
  }
}

TEST_F(Tozsamosc, PrzesuniecieZegaraOgraniczoneDoDoby) {
  // Values are limited to one day either way, so 172800 becomes 86400. INT64_MIN cannot be negated
  // without overflow, which catches a limit based on the absolute value. The closing zero shows
  // that a new offset replaces the earlier one.
  const std::pair<std::int64_t, std::int64_t> przypadki[] = {
      {30, 30}, {-30, -30}, {86400, 86400}, {2 * 86400, 86400}, {INT64_MIN, -86400}, {0, 0}};
  for (const auto& [podane, zapisane] : przypadki) {
    EXPECT_TRUE(ustaw_przesuniecie_zegara(stan, podane).is_null());
    EXPECT_EQ(stan.przesuniecie_zegara.load(), zapisane);
  }
}

}  // namespace
}  // namespace axo
