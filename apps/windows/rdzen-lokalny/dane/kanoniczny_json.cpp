/*
 * Turns a JSON value into one fixed byte sequence, so two sides that hash the same value get the
 * same digest. The value is walked recursively: object members are sorted, strings are escaped in
 * one way and numbers go through a formatter that follows JavaScript's rules. Any change in the
 * output here, even one character, makes signatures computed over the old form stop matching.
 */
#include "kanoniczny_json.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

namespace axo::rdzen {

namespace {

// UTF-16 code units of a UTF-8 text (the text came through the JSON parser, so it is valid).
std::u16string na_utf16(const std::string& tekst) {
  // Needed only as a sort key. UTF-8 byte order differs from UTF-16 order above U+FFFF: U+1F600
  // sorts after U+FF5E by bytes, but before it here, because its first unit is 0xD83D.
  std::u16string wynik;
  std::size_t i = 0;
  while (i < tekst.size()) {
    const auto b = static_cast<unsigned char>(tekst[i]);
    char32_t kod = 0;
    std::size_t dlugosc = 1;
    if (b < 0x80) {
      kod = b;
    } else if ((b >> 5) == 0x6) {
      kod = b & 0x1F;
      dlugosc = 2;
    } else if ((b >> 4) == 0xE) {
      kod = b & 0x0F;
      dlugosc = 3;
    } else {
      kod = b & 0x07;
      dlugosc = 4;
    }
    for (std::size_t k = 1; k < dlugosc && i + k < tekst.size(); ++k) {
      kod = (kod << 6) | (static_cast<unsigned char>(tekst[i + k]) & 0x3F);
    }
    i += dlugosc;
    if (kod >= 0x10000) {
      // Splits the code into a surrogate pair. U+1F600 becomes 0xF600 after the subtraction,
      // giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
      kod -= 0x10000;
      wynik.push_back(static_cast<char16_t>(0xD800 + (kod >> 10)));
      wynik.push_back(static_cast<char16_t>(0xDC00 + (kod & 0x3FF)));
    } else {
      wynik.push_back(static_cast<char16_t>(kod));
    }
  }
  return wynik;
}

void dopisz_tekst(std::string& wyjscie, const std::string& tekst) {
  static constexpr char kCyfry[] = "0123456789abcdef";
  wyjscie.push_back('"');
  for (const char znak : tekst) {
    const auto b = static_cast<unsigned char>(znak);
    switch (znak) {
      case '"':
        wyjscie += "\\\"";
        break;
      case '\\':
        wyjscie += "\\\\";
        break;
      case '\b':
        wyjscie += "\\b";
        break;
      case '\f':
        wyjscie += "\\f";
        break;
      case '\n':
        wyjscie += "\\n";
        break;
      case '\r':
        wyjscie += "\\r";
        break;
      case '\t':
        wyjscie += "\\t";
        break;
      default:
        if (b < 0x20) {
          wyjscie += "\\u00";
          wyjscie.push_back(kCyfry[b >> 4]);
          wyjscie.push_back(kCyfry[b & 0xF]);
        } else {
          wyjscie.push_back(znak);
        }
    }
  }
  wyjscie.push_back('"');
}

void dopisz(std::string& wyjscie, const nlohmann::json& wartosc) {
  switch (wartosc.type()) {
    case nlohmann::json::value_t::object: {
      std::vector<std::pair<std::u16string, const std::string*>> klucze;
      klucze.reserve(wartosc.size());
      for (const auto& [klucz, _] : wartosc.items()) {
        // The pointer refers to the key stored inside wartosc, which outlives this vector, so the
        // original UTF-8 text is not copied.
        klucze.emplace_back(na_utf16(klucz), &klucz);
      }
      std::sort(klucze.begin(), klucze.end(),
                [](const auto& a, const auto& b) { return a.first < b.first; });
      wyjscie.push_back('{');
      bool pierwszy = true;
      for (const auto& [_, klucz] : klucze) {
        if (!pierwszy) wyjscie.push_back(',');
        pierwszy = false;
        dopisz_tekst(wyjscie, *klucz);
        wyjscie.push_back(':');
        dopisz(wyjscie, wartosc.at(*klucz));
      }
      wyjscie.push_back('}');
      return;
    }
    case nlohmann::json::value_t::array: {
      wyjscie.push_back('[');
      bool pierwszy = true;
      for (const auto& element : wartosc) {
        if (!pierwszy) wyjscie.push_back(',');
        pierwszy = false;
        dopisz(wyjscie, element);
      }
      wyjscie.push_back(']');
      return;
    }
    case nlohmann::json::value_t::string:
      dopisz_tekst(wyjscie, wartosc.get_ref<const std::string&>());
      return;
    case nlohmann::json::value_t::boolean:
      wyjscie += wartosc.get<bool>() ? "true" : "false";
      return;
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
      // The signing side holds every number as a double, so large integers are rounded the same
      // way.
      wyjscie += liczba_jak_w_przegladarce(wartosc.get<double>());
      return;
    default:
      wyjscie += "null";
  }
}

}  // namespace

std::string liczba_jak_w_przegladarce(double liczba) {
  if (!std::isfinite(liczba)) return "null";
  if (liczba == 0) return "0";
  std::string wynik;
  if (liczba < 0) {
    wynik.push_back('-');
    liczba = -liczba;
  }
  // Shortest round-trip digits in scientific form: d[.ddd]e±x.
  char bufor[64];
  // The shortest form has at most 17 significant digits plus sign, point and exponent, so 64
  // characters always suffice and the error code can be ignored.
  const auto [koniec, blad] =
      std::to_chars(bufor, bufor + sizeof bufor, liczba, std::chars_format::scientific);
  (void)blad;
  const std::string naukowy(bufor, koniec);
  const auto pozycja_e = naukowy.find('e');
  std::string cyfry;
  for (std::size_t i = 0; i < pozycja_e; ++i) {
    if (naukowy[i] != '.') cyfry.push_back(naukowy[i]);
  }
  // std::stoi accepts the sign and leading zeros that to_chars writes, such as "+03" or "-07".
  const int wykladnik = std::stoi(naukowy.substr(pozycja_e + 1));
  const int k = static_cast<int>(cyfry.size());
  const int n = wykladnik + 1;  // position of the decimal point relative to the digits
  // Whole numbers up to 21 digits are padded with zeros: 1500 is 1.5e+03, so the digits are "15",
  // k = 2, n = 4 and two zeros follow.
  if (k <= n && n <= 21) {
    wynik += cyfry;
    wynik.append(static_cast<std::size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    // The point falls inside the digits: 123.45 has digits "12345" and n = 3, giving "123" and
    // "45" around it.
    wynik += cyfry.substr(0, static_cast<std::size_t>(n));
    wynik.push_back('.');
    wynik += cyfry.substr(static_cast<std::size_t>(n));
  } else if (-6 < n && n <= 0) {
    // Small fractions: 0.5 has n = 0 and needs no extra zero, while 0.000001 has n = -5 and gets
    // five zeros before the 1.
    wynik += "0.";
    wynik.append(static_cast<std::size_t>(-n), '0');
    wynik += cyfry;
  } else {
    // Outside those ranges the exponent form is used, with an explicit sign and no leading zeros:
    // 1e21 has n = 22 and gives "1e+21", 1e-7 has n = -6 and gives "1e-7".
    wynik.push_back(cyfry[0]);
    if (k > 1) {
      wynik.push_back('.');
      wynik += cyfry.substr(1);
    }
    wynik.push_back('e');
    wynik.push_back(n - 1 >= 0 ? '+' : '-');
    wynik += std::to_string(std::abs(n - 1));
  }
  return wynik;
}

std::string kanoniczny_json(const nlohmann::json& wartosc) {
  std::string wynik;
  dopisz(wynik, wartosc);
  return wynik;
}

}  // namespace axo::rdzen
