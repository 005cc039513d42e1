/*
 * Converts the device record to JSON text and back. Reading is one forward pass: rekord walks the
 * top-level object and hands each value to element, which recurses through obiekt and tablica,
 * while all of them advance the same position. A false from a parsing step ends the whole read, so
 * nothing resumes after an error. Writing appends the members in a fixed order to one string
 * reserved beforehand. The care about buffers in both directions is for klucz, whose text must not
 * stay behind in released memory.
 */
#include "klucz/zapis.hpp"

#include <cstdio>
#include <set>
#include <vector>

#include "klucz/utf8.hpp"

namespace axo {

// Declaring the destructor leaves the type without implicit move operations: a Zapis passed
// through std::move is copied, and each copy wipes its own klucz when it is destroyed.
Zapis::~Zapis() { wymaz(klucz); }

namespace {

// A strict JSON reader (RFC 8259) made for the record: it never copies the text it reads except
// into the strings it hands back, so the seed does not linger in buffers we cannot wipe.
// Member names must be unique in every object, at any depth.
class Czytnik {
 public:
  enum class Rodzaj { tekst, inny, null };

  explicit Czytnik(std::string_view tekst) : t_(tekst) {}

  std::optional<Zapis> rekord() {
    // Checked once up front, so tekst can copy bytes of 0x80 and above unchanged.
    if (!utf8::poprawny(t_)) return std::nullopt;
    spacje();
    if (!znak('{')) return std::nullopt;
    Zapis zapis;
    bool jest_klucz = false;
    std::set<std::string> nazwy;
    spacje();
    if (!znak('}')) {
      do {
        spacje();
        std::string nazwa;
        if (!tekst(&nazwa) || !nazwy.insert(nazwa).second) return std::nullopt;
        spacje();
        if (!znak(':')) return std::nullopt;
        spacje();
        std::string wartosc;
        Rodzaj rodzaj;
        if (nazwa == "klucz") {
          // Room for the whole rest of the input, so growing never leaves a copy behind.
          wartosc.reserve(t_.size() - i_);
        }
        if (!element(0, &wartosc, &rodzaj)) {
          // A string that broke off half way may already hold part of the seed, and zapis does not
          // own it yet.
          wymaz(wartosc);
          return std::nullopt;
        }
        if (nazwa == "klucz") {
          if (rodzaj != Rodzaj::tekst) {
            wymaz(wartosc);
            return std::nullopt;
          }
          zapis.klucz = std::move(wartosc);
          jest_klucz = true;
        } else if (nazwa == "utworzono") {
          if (rodzaj != Rodzaj::tekst) return std::nullopt;
          zapis.utworzono = std::move(wartosc);
        } else if (nazwa == "deviceId" || nazwa == "nazwa" || nazwa == "poziom") {
          auto& cel = nazwa == "deviceId" ? zapis.deviceId
                      : nazwa == "nazwa"  ? zapis.nazwa
                                          : zapis.poziom;
          // A null leaves the optional empty, the same result as a missing member.
          if (rodzaj == Rodzaj::tekst) {
            cel = std::move(wartosc);
          } else if (rodzaj != Rodzaj::null) {
            return std::nullopt;
          }
        }
        spacje();
      } while (znak(','));
      if (!znak('}')) return std::nullopt;
    }
    spacje();
    // Anything but whitespace after the closing brace is refused. An empty klucz is accepted,
    // since only its presence is tested here.
    if (i_ != t_.size() || !jest_klucz) return std::nullopt;
    return zapis;
  }

 private:
  static constexpr int kNajglebiej = 64;

  bool koniec() const { return i_ >= t_.size(); }
  bool znak(char c) {
    if (koniec() || t_[i_] != c) return false;
    ++i_;
    return true;
  }
  void spacje() {
    while (!koniec() && (t_[i_] == ' ' || t_[i_] == '\t' || t_[i_] == '\n' || t_[i_] == '\r')) {
      ++i_;
    }
  }
  // Near the end substr gives a shorter piece, which compares unequal. What follows the word is
  // left to the caller: in "truex" the x fails where a comma or bracket is expected.
  bool slowo(std::string_view s) {
    if (t_.substr(i_, s.size()) != s) return false;
    i_ += s.size();
    return true;
  }

  // Any JSON value; a string's content goes to `cel` when given.
  bool element(int glebokosc, std::string* cel, Rodzaj* rodzaj) {
    // Bounds the recursion and so the stack. A top-level member's value has depth 0; a container
    // at depth 64 still opens, but a value inside it would have depth 65 and fails.
    if (glebokosc > kNajglebiej || koniec()) return false;
    Rodzaj r = Rodzaj::inny;
    bool ok = false;
    switch (t_[i_]) {
      case '"':
        r = Rodzaj::tekst;
        ok = tekst(cel);
        break;
      case '{':
        ok = obiekt(glebokosc);
        break;
      case '[':
        ok = tablica(glebokosc);
        break;
      case 't':
        ok = slowo("true");
        break;
      case 'f':
        ok = slowo("false");
        break;
      case 'n':
        r = Rodzaj::null;
        ok = slowo("null");
        break;
      default:
        ok = liczba();
    }
    if (rodzaj) *rodzaj = r;
    return ok;
  }

  bool obiekt(int glebokosc) {
    ++i_;
    std::set<std::string> nazwy;
    spacje();
    if (znak('}')) return true;
    do {
      spacje();
      std::string nazwa;
      if (!tekst(&nazwa) || !nazwy.insert(std::move(nazwa)).second) return false;
      spacje();
      if (!znak(':')) return false;
      spacje();
      if (!element(glebokosc + 1, nullptr, nullptr)) return false;
      spacje();
    } while (znak(','));
    return znak('}');
  }

  bool tablica(int glebokosc) {
    ++i_;
    spacje();
    if (znak(']')) return true;
    do {
      spacje();
      if (!element(glebokosc + 1, nullptr, nullptr)) return false;
      spacje();
    } while (znak(','));
    return znak(']');
  }

  bool cyfry() {
    const std::size_t od = i_;
    while (!koniec() && t_[i_] >= '0' && t_[i_] <= '9') ++i_;
    return i_ > od;
  }

  // Only checks the form and moves past it; the value is not kept. For "01" it accepts the 0 and
  // stops, and the caller then refuses the 1 because it wants a comma or a bracket.
  bool liczba() {
    znak('-');
    if (znak('0')) {
      // no leading zeros
    } else if (koniec() || t_[i_] < '1' || t_[i_] > '9' || !cyfry()) {
      return false;
    }
    if (znak('.') && !cyfry()) return false;
    if (znak('e') || znak('E')) {
      if (!znak('+')) znak('-');
      if (!cyfry()) return false;
    }
    return true;
  }

  // Each digit shifts the earlier ones up by four bits: "00e9" gives 0, 0, 0xE, then 0xE9. The
  // length test comes first so the loop cannot read past the end.
  bool hex4(char32_t& wynik) {
    if (t_.size() - i_ < 4) return false;
    wynik = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = t_[i_++];
      wynik <<= 4;
      if (c >= '0' && c <= '9') {
        wynik |= c - '0';
      } else if (c >= 'a' && c <= 'f') {
        wynik |= c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        wynik |= c - 'A' + 10;
      } else {
        return false;
      }
    }
    return true;
  }

  // Splits the code point into six-bit groups from the top. U+0105 takes two bytes: 0xC0 | 4 =
  // 0xC4, then 0x80 | 5 = 0x85.
  static void dopisz_utf8(std::string* cel, char32_t z) {
    if (!cel) return;
    if (z < 0x80) {
      cel->push_back(static_cast<char>(z));
    } else if (z < 0x800) {
      cel->push_back(static_cast<char>(0xC0 | (z >> 6)));
      cel->push_back(static_cast<char>(0x80 | (z & 0x3F)));
    } else if (z < 0x10000) {
      cel->push_back(static_cast<char>(0xE0 | (z >> 12)));
      cel->push_back(static_cast<char>(0x80 | ((z >> 6) & 0x3F)));
      cel->push_back(static_cast<char>(0x80 | (z & 0x3F)));
    } else {
      cel->push_back(static_cast<char>(0xF0 | (z >> 18)));
      cel->push_back(static_cast<char>(0x80 | ((z >> 12) & 0x3F)));
      cel->push_back(static_cast<char>(0x80 | ((z >> 6) & 0x3F)));
      cel->push_back(static_cast<char>(0x80 | (z & 0x3F)));
    }
  }

  // A string literal; the input is already known to be valid UTF-8.
  bool tekst(std::string* cel) {
    if (!znak('"')) return false;
    while (!koniec()) {
      const char c = t_[i_++];
      if (c == '"') return true;
      // Without the cast, bytes of 0x80 and above would be negative where char is signed and would
      // be refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        if (cel) cel->push_back(c);
        continue;
      }
      if (koniec()) return false;
      const char e = t_[i_++];
      char32_t z = 0;
      switch (e) {
        case '"':
        case '\\':
        case '/':
          z = static_cast<char32_t>(e);
          break;
        case 'b':
          z = '\b';
          break;
        case 'f':
          z = '\f';
          break;
        case 'n':
          z = '\n';
          break;
        case 'r':
          z = '\r';
          break;
        case 't':
          z = '\t';
          break;
        case 'u': {
          if (!hex4(z)) return false;
          // A low surrogate is valid only straight after a high one, so one met first is an error.
          if (z >= 0xDC00 && z <= 0xDFFF) return false;
          if (z >= 0xD800 && z <= 0xDBFF) {
            char32_t niski = 0;
            if (!slowo("\\u") || !hex4(niski) || niski < 0xDC00 || niski > 0xDFFF) return false;
            // Each half carries ten bits. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            z = 0x10000 + ((z - 0xD800) << 10) + (niski - 0xDC00);
          }
          break;
        }
        default:
          return false;
      }
      dopisz_utf8(cel, z);
    }
    return false;
  }

  std::string_view t_;
  std::size_t i_ = 0;
};

// One input byte becomes at most six output bytes, which zapis_na_tekst relies on for its reserve.
// UTF-8 bytes of 0x80 and above pass through unchanged.
void dopisz_tekst_json(std::string& wynik, std::string_view tekst) {
  wynik.push_back('"');
  for (const char c : tekst) {
    switch (c) {
      case '"':
        wynik += "\\\"";
        break;
      case '\\':
        wynik += "\\\\";
        break;
      case '\n':
        wynik += "\\n";
        break;
      case '\r':
        wynik += "\\r";
        break;
      case '\t':
        wynik += "\\t";
        break;
      case '\b':
        wynik += "\\b";
        break;
      case '\f':
        wynik += "\\f";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char kod[7];
          std::snprintf(kod, sizeof kod, "\\u%04x", static_cast<unsigned>(c));
          wynik += kod;
        } else {
          wynik.push_back(c);
        }
    }
  }
  wynik.push_back('"');
}

void dopisz_opcjonalny(std::string& wynik, const std::optional<std::string>& wartosc) {
  if (wartosc) {
    dopisz_tekst_json(wynik, *wartosc);
  } else {
    wynik += "null";
  }
}

}  // namespace

std::optional<Zapis> zapis_z_tekstu(std::string_view tekst) { return Czytnik(tekst).rekord(); }

TajnyTekst zapis_na_tekst(const Zapis& zapis) {
  TajnyTekst wynik;
  std::string& t = wynik.tekst();
  // Reserve generously so that appending never reallocates and leaves an unwiped copy behind.
  t.reserve(96 +
            6 * (zapis.klucz.size() + zapis.utworzono.size() + zapis.deviceId.value_or("").size() +
                 zapis.nazwa.value_or("").size() + zapis.poziom.value_or("").size()));
  t += "{\"klucz\":";
  dopisz_tekst_json(t, zapis.klucz);
  t += ",\"deviceId\":";
  dopisz_opcjonalny(t, zapis.deviceId);
  t += ",\"nazwa\":";
  dopisz_opcjonalny(t, zapis.nazwa);
  t += ",\"poziom\":";
  dopisz_opcjonalny(t, zapis.poziom);
  t += ",\"utworzono\":";
  dopisz_tekst_json(t, zapis.utworzono);
  t += "}";
  return wynik;
}

}  // namespace axo
