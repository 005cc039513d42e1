// Autostart against the registry: the query rules over both hives and the data the switch writes.

#include "platforma/windows/autostart.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace axo::platforma {
namespace {

constexpr wchar_t kRun[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t kZatwierdzenie[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
constexpr wchar_t kNazwa[] = L"Kelvra Axo";

using Bajty = std::vector<std::uint8_t>;

// Writes the value named kNazwa under the key, which is created when missing. In a void helper
// ASSERT_EQ leaves only the helper, so a key that cannot be opened marks the test as failed but
// its body runs on.
void ustaw(HKEY korzen, const wchar_t* klucz, DWORD typ, const Bajty& dane) {
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExW(korzen, klucz, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExW(k, kNazwa, 0, typ, dane.data(), static_cast<DWORD>(dane.size())),
            ERROR_SUCCESS);
  RegCloseKey(k);
}

// Reads the raw data of kNazwa. Each failure gives nullopt, whether the value is missing or longer
// than the 4096 byte buffer. RegGetValueW turns the size from capacity into bytes read, and the
// vector is cut to that, so whole vectors can be compared. RRF_NOEXPAND keeps environment
// variables in the text as they were stored.
std::optional<Bajty> odczytaj(HKEY korzen, const wchar_t* klucz, DWORD* typ = nullptr) {
  Bajty dane(4096);
  DWORD rozmiar = static_cast<DWORD>(dane.size());
  if (RegGetValueW(korzen, klucz, kNazwa, RRF_RT_ANY | RRF_NOEXPAND, typ, dane.data(), &rozmiar) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  dane.resize(rozmiar);
  return dane;
}

// The bytes of a REG_SZ value, with the terminating null that the registry expects to be counted:
// "ab" gives (2 + 1) * 2 = 6 bytes.
Bajty reg_sz(const std::wstring& tekst) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(tekst.c_str());
  return Bajty(p, p + (tekst.size() + 1) * sizeof(wchar_t));
}

// Runs before and after each test and before each table row. Results are ignored because a missing
// value is the usual case.
void wyczysc() {
  for (HKEY korzen : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    RegDeleteKeyValueW(korzen, kRun, kNazwa);
    RegDeleteKeyValueW(korzen, kZatwierdzenie, kNazwa);
  }
  // ustaw creates this key as a side effect, so deleting the values is not enough: a test below
  // expects ERROR_FILE_NOT_FOUND for the key itself.
  RegDeleteKeyW(HKEY_CURRENT_USER, kZatwierdzenie);
}

class AutostartTest : public ::testing::Test {
 protected:
  void SetUp() override { wyczysc(); }
  void TearDown() override { wyczysc(); }
};

const Bajty kWlaczony = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// Unlike kWlaczony, the last eight bytes are not all zero. The expected results follow those bytes
// and not the first one, as the table row starting with 3, 3, 3, 3 and ending in zeros counts as
// on.
const Bajty kWylaczony = {3, 0, 0, 0, 0xB0, 0x4C, 0x2A, 0x11, 0x9D, 0x61, 0xDA, 0x01};

TEST_F(AutostartTest, ZapytanieWedlugWartosciRunIZatwierdzenia) {
  struct Przypadek {
    const char* opis;
    HKEY run;  // hive holding the Run value, null for none
    std::optional<std::pair<HKEY, Bajty>> zatwierdzenie;
    bool oczekiwany;
  };
  // The rows pin down three rules. Without a Run value autostart is off, whatever the approval
  // says. An approval switches it off only with a non-zero tail, and a three-byte one is ignored.
  // The approval need not be in the same hive as Run: one in HKLM also disables a Run value in
  // HKCU.
  const Przypadek przypadki[] = {
      {"brak wpisu", nullptr, std::nullopt, false},
      {"tylko zatwierdzenie", nullptr, std::pair{HKEY_CURRENT_USER, kWlaczony}, false},
      {"Run bez zatwierdzenia", HKEY_CURRENT_USER, std::nullopt, true},
      {"Run i krótkie zatwierdzenie", HKEY_CURRENT_USER,
       std::pair{HKEY_CURRENT_USER, Bajty{3, 1, 1}}, true},
      {"Run i zatwierdzenie włączone", HKEY_CURRENT_USER, std::pair{HKEY_CURRENT_USER, kWlaczony},
       true},
      {"Run i zatwierdzenie wyłączone", HKEY_CURRENT_USER, std::pair{HKEY_CURRENT_USER, kWylaczony},
       false},
      {"ostatnie 8 bajtów zerowe", HKEY_CURRENT_USER,
       std::pair{HKEY_CURRENT_USER, Bajty{3, 3, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0}}, true},
      {"Run w HKLM", HKEY_LOCAL_MACHINE, std::nullopt, true},
      {"Run w HKLM, wyłączony w HKLM", HKEY_LOCAL_MACHINE,
       std::pair{HKEY_LOCAL_MACHINE, kWylaczony}, false},
      {"Run w HKCU, wyłączony w HKLM", HKEY_CURRENT_USER, std::pair{HKEY_LOCAL_MACHINE, kWylaczony},
       false},
  };
  for (const auto& p : przypadki) {
    // Each row needs an empty start: the approval left by "tylko zatwierdzenie" would otherwise
    // still be there for "Run bez zatwierdzenia".
    wyczysc();
    if (p.run) ustaw(p.run, kRun, REG_SZ, reg_sz(L"\"C:\\x.exe\" --ukryty"));
    if (p.zatwierdzenie)
      ustaw(p.zatwierdzenie->first, kZatwierdzenie, REG_BINARY, p.zatwierdzenie->second);
    EXPECT_EQ(autostart_wlaczony(), p.oczekiwany) << p.opis;
  }
}

TEST_F(AutostartTest, WlaczenieZapisujeSciezkeWCudzyslowieIZnacznikTylkoGdyKluczIstnieje) {
  wchar_t program[MAX_PATH];
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  // The switch is expected to store the path of the running program, which here is the test runner
  // itself. The quotes keep a path with spaces together as one argument.
  const Bajty oczekiwane = reg_sz(L"\"" + std::wstring(program) + L"\" --ukryty");

  auto wynik = ustaw_autostart(true);
  // The streamed message is evaluated only when the assertion fails, so std::get<std::string> is
  // not reached while the variant holds a bool.
  ASSERT_TRUE(std::holds_alternative<bool>(wynik)) << std::get<std::string>(wynik);
  EXPECT_TRUE(std::get<bool>(wynik));
  DWORD typ = 0;
  EXPECT_EQ(odczytaj(HKEY_CURRENT_USER, kRun, &typ), oczekiwane);
  EXPECT_EQ(typ, static_cast<DWORD>(REG_SZ));
  // No approval key: none is created.
  HKEY k = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kZatwierdzenie, 0, KEY_READ, &k),
            ERROR_FILE_NOT_FOUND);

  // Disabled in the system's startup settings: the query says off, switching on enables again.
  ustaw(HKEY_CURRENT_USER, kZatwierdzenie, REG_BINARY, kWylaczony);
  EXPECT_FALSE(autostart_wlaczony());
  wynik = ustaw_autostart(true);
  ASSERT_TRUE(std::holds_alternative<bool>(wynik));
  EXPECT_TRUE(std::get<bool>(wynik));
  // The helper has just created the key, so this time the marker is expected, replacing the
  // disabled record with exactly the bytes of kWlaczony.
  EXPECT_EQ(odczytaj(HKEY_CURRENT_USER, kZatwierdzenie, &typ), kWlaczony);
  EXPECT_EQ(typ, static_cast<DWORD>(REG_BINARY));
}

TEST_F(AutostartTest, WylaczenieUsuwaRunZObuGalezi) {
  // Nothing there: done, and off.
  auto wynik = ustaw_autostart(false);
  ASSERT_TRUE(std::holds_alternative<bool>(wynik)) << std::get<std::string>(wynik);
  EXPECT_FALSE(std::get<bool>(wynik));

  // One Run value per hive: HKLM is written by hand, HKCU by the switch itself. Removing only one
  // would leave the query answering true.
  ustaw(HKEY_LOCAL_MACHINE, kRun, REG_SZ, reg_sz(L"\"C:\\x.exe\" --ukryty"));
  ASSERT_FALSE(std::holds_alternative<std::string>(ustaw_autostart(true)));
  ustaw(HKEY_CURRENT_USER, kZatwierdzenie, REG_BINARY, kWlaczony);
  wynik = ustaw_autostart(false);
  ASSERT_TRUE(std::holds_alternative<bool>(wynik));
  EXPECT_FALSE(std::get<bool>(wynik));
  EXPECT_FALSE(odczytaj(HKEY_LOCAL_MACHINE, kRun).has_value());
  EXPECT_FALSE(odczytaj(HKEY_CURRENT_USER, kRun).has_value());
  // The approval value is the system's record and stays.
  EXPECT_EQ(odczytaj(HKEY_CURRENT_USER, kZatwierdzenie), kWlaczony);
}

}  // namespace
}  // namespace axo::platforma
