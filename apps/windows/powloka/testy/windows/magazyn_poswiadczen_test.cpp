// The Credential Manager store against the system's own credential functions.

#include "platforma/windows/magazyn_poswiadczen.hpp"

#include <windows.h>

#include <wincred.h>

#include <gtest/gtest.h>

#include <string>

#include "platforma/magazyn_systemowy.hpp"

namespace axo {
namespace {

constexpr char kCel[] = "Kelvra Axo/urzadzenie-test";

class MagazynPoswiadczenTest : public ::testing::Test {
 protected:
  // An empty result means success, also when nothing was stored, so this clears what an
  // interrupted run left behind. The fatal assertion keeps the test body from running on top of an
  // old credential.
  void SetUp() override { ASSERT_FALSE(magazyn.usun().has_value()); }
  void TearDown() override { magazyn.usun(); }
  MenedzerPoswiadczen magazyn{kCel};
};

// Folds the three outcomes of a read into one string for EXPECT_EQ: the stored text, "<brak>" when
// there is no credential, or "blad: " and the message.
std::string tekst(const std::variant<std::optional<std::string>, BladMagazynu>& wynik) {
  if (const auto* blad = std::get_if<BladMagazynu>(&wynik)) return "blad: " + blad->tekst;
  const auto& wartosc = std::get<std::optional<std::string>>(wynik);
  return wartosc ? *wartosc : "<brak>";
}

TEST_F(MagazynPoswiadczenTest, TworzyCzytaZastepujeIUsuwa) {
  // A second store on the same target. Reading through it what the fixture's store wrote shows
  // that the value lives in the system and not in the object.
  const auto systemowy = utworz_magazyn_systemowy(kCel);
  EXPECT_EQ(systemowy->nazwa(), "menedzer-poswiadczen");
  EXPECT_EQ(tekst(magazyn.odczytaj()), "<brak>");

  const std::string pierwszy = R"({"klucz":"AAAA","nazwa":"Zażółć"})";
  ASSERT_FALSE(magazyn.zapisz(pierwszy).has_value());
  EXPECT_EQ(tekst(systemowy->odczytaj()), pierwszy);

  // What the system holds: a generic credential with the fixed user name and comment.
  CREDENTIALW* surowe = nullptr;
  ASSERT_TRUE(CredReadW(L"Kelvra Axo/urzadzenie-test", CRED_TYPE_GENERIC, 0, &surowe));
  EXPECT_STREQ(surowe->UserName, L"Kelvra Axo");
  EXPECT_STREQ(surowe->Comment,
               L"Klucz urządzenia Kelvra Axo (Ed25519) i identyfikator z parowania");
  EXPECT_EQ(surowe->Persist, static_cast<DWORD>(CRED_PERSIST_LOCAL_MACHINE));
  // The blob carries its own length and is not a terminated string, so the size has to be passed
  // along.
  EXPECT_EQ(
      std::string(reinterpret_cast<char*>(surowe->CredentialBlob), surowe->CredentialBlobSize),
      pierwszy);
  // UserName, Comment and the blob point into this one allocation, so it is freed only after the
  // last check on them.
  CredFree(surowe);

  // Exactly the longest value accepted; the next test goes one byte further.
  const std::string drugi(MenedzerPoswiadczen::kNajwiekszaWartosc, 'x');
  ASSERT_FALSE(magazyn.zapisz(drugi).has_value());
  EXPECT_EQ(tekst(magazyn.odczytaj()), drugi);

  ASSERT_FALSE(magazyn.usun().has_value());
  EXPECT_EQ(tekst(magazyn.odczytaj()), "<brak>");
  // Deleting what is not there is done, too.
  EXPECT_FALSE(magazyn.usun().has_value());
}

TEST_F(MagazynPoswiadczenTest, OdrzucaZaDlugaWartoscNieRuszajacPoprzedniej) {
  ASSERT_FALSE(magazyn.zapisz("stary").has_value());
  const auto blad = magazyn.zapisz(std::string(MenedzerPoswiadczen::kNajwiekszaWartosc + 1, 'x'));
  ASSERT_TRUE(blad.has_value());
  EXPECT_EQ(blad->tekst, "Menedżer poświadczeń: wartość za długa");
  // The refusal has to come before anything is overwritten, or the old value would be lost.
  EXPECT_EQ(tekst(magazyn.odczytaj()), "stary");
}

TEST_F(MagazynPoswiadczenTest, BajtySpozaUtf8ToUszkodzonePoswiadczenie) {
  // Written by someone else under our target name.
  BYTE smieci[] = {0xC3, 0x28, 0xFF};
  CREDENTIALW obce{};
  obce.Type = CRED_TYPE_GENERIC;
  obce.TargetName = const_cast<wchar_t*>(L"Kelvra Axo/urzadzenie-test");
  obce.Persist = CRED_PERSIST_LOCAL_MACHINE;
  obce.CredentialBlob = smieci;
  obce.CredentialBlobSize = sizeof smieci;
  // Goes past zapisz and straight to the system. In UTF-8 0xC3 must be followed by a continuation
  // byte, which 0x28 is not, and 0xFF never occurs. TearDown removes this credential too, since
  // the target is the same.
  ASSERT_TRUE(CredWriteW(&obce, 0));
  EXPECT_EQ(tekst(magazyn.odczytaj()), "blad: Menedżer poświadczeń: uszkodzone poświadczenie");
}

}  // namespace
}  // namespace axo
