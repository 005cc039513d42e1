/*
 * Produces the assistant's answer from the message text alone, with fixed rules and two small
 * dictionaries, so the same message gives the same answer. The opening word of the message picks
 * the path: a recognised instruction has its data cut out and passed to the summary, translation
 * or reply builder, and other text goes to the conversational answer. The builders share the
 * splitting of text into words and sentences and the shortening by characters. Nothing is
 * remembered between calls; the dictionaries are built on first use and then read without change.
 */
#include "serwer/asystent.hpp"

#include <algorithm>
#include <map>
#include <vector>

#include "serwer/narzedzia.hpp"

namespace axo::rdzen {

namespace {

// The markers are cut out together with everything outside them, so the instruction and any text
// around the data never reach the builders.
constexpr std::string_view kOtwarcieDanych = "<<<DANE";
constexpr std::string_view kZamkniecieDanych = "DANE>>>";

enum class Polecenie { brak, podsumuj, przetlumacz, odpowiedz };

// The match is on the very first bytes and is case-sensitive, with no trimming. "Podsumuj to" is
// an instruction, but "podsumuj to" or a message with a leading space gives brak and gets the
// conversational answer.
Polecenie rozpoznaj(std::string_view wiadomosc) {
  if (wiadomosc.starts_with("Podsumuj")) return Polecenie::podsumuj;
  if (wiadomosc.starts_with("Przetłumacz")) return Polecenie::przetlumacz;
  if (wiadomosc.starts_with("Zaproponuj")) return Polecenie::odpowiedz;
  return Polecenie::brak;
}

// The text between the markers, or the whole message without its first line.
std::string dane_z_wiadomosci(std::string_view wiadomosc) {
  // The first opening marker is paired with the last closing one, so a closing marker quoted
  // inside the data does not end it early.
  const auto poczatek = wiadomosc.find(kOtwarcieDanych);
  const auto koniec = wiadomosc.rfind(kZamkniecieDanych);
  if (poczatek != std::string_view::npos && koniec != std::string_view::npos && koniec > poczatek) {
    return przytnij(wiadomosc.substr(poczatek + kOtwarcieDanych.size(),
                                     koniec - poczatek - kOtwarcieDanych.size()));
  }
  // Without a usable pair of markers the first line is taken as the instruction. A message of one
  // line therefore has no data, and the builders must cope with an empty string.
  const auto nowa_linia = wiadomosc.find('\n');
  return przytnij(nowa_linia == std::string_view::npos ? std::string_view()
                                                       : wiadomosc.substr(nowa_linia + 1));
}

// Splits on four ASCII whitespace characters, and a run of them gives no empty words. Punctuation
// stays attached: "Tak, jutro." gives "Tak," and "jutro.". Working byte by byte does not break
// UTF-8, because the bytes of multi-byte characters never equal an ASCII one.
std::vector<std::string> slowa(std::string_view tekst) {
  std::vector<std::string> wynik;
  std::string biezace;
  for (const char z : tekst) {
    if (z == ' ' || z == '\n' || z == '\t' || z == '\r') {
      if (!biezace.empty()) wynik.push_back(std::move(biezace));
      // A moved-from string has an unspecified value, so it must be cleared before the next word
      // is collected.
      biezace.clear();
    } else {
      biezace.push_back(z);
    }
  }
  if (!biezace.empty()) wynik.push_back(std::move(biezace));
  return wynik;
}

std::vector<std::string> zdania(std::string_view tekst) {
  std::vector<std::string> wynik;
  std::string biezace;
  for (std::size_t i = 0; i < tekst.size(); ++i) {
    // A newline by itself does not end a sentence. It becomes a space, so a sentence wrapped over
    // two lines stays in one piece and its words do not run together.
    biezace.push_back(tekst[i] == '\n' ? ' ' : tekst[i]);
    const bool koniec = tekst[i] == '.' || tekst[i] == '!' || tekst[i] == '?';
    if (koniec && (i + 1 == tekst.size() || tekst[i + 1] == ' ' || tekst[i + 1] == '\n')) {
      if (auto z = przytnij(biezace); !z.empty()) wynik.push_back(std::move(z));
      biezace.clear();
    }
  }
  // Text after the last closing mark still counts as a sentence, so data with no punctuation at
  // all gives one sentence rather than none.
  if (auto z = przytnij(biezace); !z.empty()) wynik.push_back(std::move(z));
  return wynik;
}

// The limit counts characters, not bytes, so a Polish letter is not cut in half. The ellipsis
// comes on top of the limit: with 80, a longer text can give up to 81 characters. Text at or under
// the limit is returned unchanged.
std::string skroc(std::string_view tekst, std::size_t znaki) {
  if (liczba_znakow(tekst) <= znaki) return std::string(tekst);
  return przytnij(poczatek_znakow(tekst, znaki)) + "…";
}

// Chooses the Polish plural. 1 gives "słowo"; numbers ending in 2 to 4 give "słowa", except those
// ending in 12 to 14. So 3 and 22 give "słowa", while 0, 5, 12, 21 and 112 give "słów"; for 112
// the last two digits, 12, decide.
std::string forma_slow(std::size_t n) {
  if (n == 1) return "słowo";
  const auto jednosci = n % 10;
  const auto dziesiatki = n % 100;
  if (jednosci >= 2 && jednosci <= 4 && (dziesiatki < 12 || dziesiatki > 14)) return "słowa";
  return "słów";
}

// Quotes the first two sentences, shortened separately, and then gives counts for the whole text.
// "Ala ma kota. Kot śpi. Koniec." repeats the first two and ends with "Tekst liczy 6 słów w 3
// zdaniach."
std::string podsumuj(const std::string& dane) {
  const auto lista = zdania(dane);
  const auto liczba_slow = slowa(dane).size();
  std::string wynik = "Podsumowanie: ";
  // This check also protects the use of front() below, which must not be called on an empty list.
  if (lista.empty()) return wynik + "tekst jest pusty.";
  wynik += skroc(lista.front(), 160);
  if (lista.size() > 1) wynik += " " + skroc(lista[1], 120);
  wynik += "\n\nTekst liczy " + std::to_string(liczba_slow) + " " + forma_slow(liczba_slow) +
           " w " + std::to_string(lista.size()) + (lista.size() == 1 ? " zdaniu." : " zdaniach.");
  return wynik;
}

// Lowers the ASCII letters and leaves other bytes alone. The bytes of letters such as "Ś" lie
// outside A–Z, so the text remains valid UTF-8, but such letters keep their case: "Cześć" becomes
// "cześć", while "Łatwo" stays as it is.
std::string male(std::string_view slowo) {
  std::string wynik(slowo);
  for (auto& z : wynik) {
    if (z >= 'A' && z <= 'Z') z = static_cast<char>(z - 'A' + 'a');
  }
  return wynik;
}

// Keys must be lower case and without punctuation, since words are looked up after male() and
// after their ending marks are cut off. An empty value means that the word has no Polish
// counterpart and is dropped, as with the articles.
const std::map<std::string, std::string>& slownik_angielsko_polski() {
  static const std::map<std::string, std::string> slownik = {{"hello", "cześć"},
                                                             {"hi", "cześć"},
                                                             {"thank", "dziękuję"},
                                                             {"thanks", "dzięki"},
                                                             {"you", "ty"},
                                                             {"we", "my"},
                                                             {"i", "ja"},
                                                             {"the", ""},
                                                             {"a", ""},
                                                             {"an", ""},
                                                             {"is", "jest"},
                                                             {"are", "są"},
                                                             {"meeting", "spotkanie"},
                                                             {"tomorrow", "jutro"},
                                                             {"today", "dzisiaj"},
                                                             {"please", "proszę"},
                                                             {"send", "wyślij"},
                                                             {"report", "raport"},
                                                             {"invoice", "faktura"},
                                                             {"and", "i"},
                                                             {"or", "lub"},
                                                             {"not", "nie"},
                                                             {"yes", "tak"},
                                                             {"no", "nie"},
                                                             {"good", "dobry"},
                                                             {"morning", "rano"},
                                                             {"time", "czas"},
                                                             {"with", "z"},
                                                             {"for", "dla"},
                                                             {"to", "do"},
                                                             {"of", ""},
                                                             {"in", "w"},
                                                             {"on", "na"},
                                                             {"at", "o"},
                                                             {"project", "projekt"},
                                                             {"team", "zespół"},
                                                             {"new", "nowy"},
                                                             {"email", "e-mail"},
                                                             {"message", "wiadomość"},
                                                             {"call", "telefon"},
                                                             {"week", "tydzień"},
                                                             {"next", "następny"},
                                                             {"can", "może"},
                                                             {"will", "będzie"},
                                                             {"have", "mieć"},
                                                             {"need", "potrzebować"},
                                                             {"help", "pomoc"},
                                                             {"price", "cena"},
                                                             {"offer", "oferta"},
                                                             {"contract", "umowa"},
                                                             {"deadline", "termin"},
                                                             {"my", "mój"},
                                                             {"your", "twój"},
                                                             {"our", "nasz"},
                                                             {"friday", "piątek"},
                                                             {"monday", "poniedziałek"}};
  return slownik;
}

// A separate table, not the reverse of the other one, because the pairs do not match one to one:
// both "faktura" and "faktury" are listed here, and a value may hold several words, as "mam" does.
// The same rules for keys apply.
const std::map<std::string, std::string>& slownik_polsko_angielski() {
  static const std::map<std::string, std::string> slownik = {{"cześć", "hi"},
                                                             {"dzień", "day"},
                                                             {"dobry", "good"},
                                                             {"dziękuję", "thank you"},
                                                             {"proszę", "please"},
                                                             {"spotkanie", "meeting"},
                                                             {"jutro", "tomorrow"},
                                                             {"dzisiaj", "today"},
                                                             {"jest", "is"},
                                                             {"są", "are"},
                                                             {"i", "and"},
                                                             {"lub", "or"},
                                                             {"nie", "not"},
                                                             {"tak", "yes"},
                                                             {"w", "in"},
                                                             {"na", "on"},
                                                             {"z", "with"},
                                                             {"do", "to"},
                                                             {"raport", "report"},
                                                             {"faktura", "invoice"},
                                                             {"faktury", "invoices"},
                                                             {"wyślij", "send"},
                                                             {"wiadomość", "message"},
                                                             {"projekt", "project"},
                                                             {"zespół", "team"},
                                                             {"termin", "deadline"},
                                                             {"umowa", "contract"},
                                                             {"oferta", "offer"},
                                                             {"piątek", "Friday"},
                                                             {"poniedziałek", "Monday"},
                                                             {"tydzień", "week"},
                                                             {"czas", "time"},
                                                             {"pomoc", "help"},
                                                             {"mam", "I have"},
                                                             {"jestem", "I am"},
                                                             {"my", "we"},
                                                             {"ty", "you"},
                                                             {"ja", "I"},
                                                             {"o", "at"},
                                                             {"nowy", "new"},
                                                             {"cena", "price"},
                                                             {"rano", "morning"},
                                                             {"wieczorem", "in the evening"}};
  return slownik;
}

// A single Polish letter anywhere settles the question. Otherwise each word scores a point for
// every dictionary that holds it: "mam raport" gives 2 to 0 and counts as Polish. "i" and "my" are
// in both dictionaries, so they score for both sides and do not tip the balance.
bool wyglada_na_polski(std::string_view tekst) {
  static const std::vector<std::string_view> znaki = {"ą", "ć", "ę", "ł", "ń", "ó", "ś", "ź", "ż",
                                                      "Ą", "Ć", "Ę", "Ł", "Ń", "Ó", "Ś", "Ź", "Ż"};
  for (auto z : znaki) {
    if (tekst.find(z) != std::string_view::npos) return true;
  }
  const auto& pl = slownik_polsko_angielski();
  const auto& en = slownik_angielsko_polski();
  int punkty_pl = 0;
  int punkty_en = 0;
  for (const auto& s : slowa(tekst)) {
    const auto m = male(s);
    if (pl.contains(m)) ++punkty_pl;
    if (en.contains(m)) ++punkty_en;
  }
  // A tie, including text with no known words, counts as not Polish, so it is translated towards
  // Polish.
  return punkty_pl > punkty_en;
}

// Replaces word by word, without grammar, and joins the result with single spaces, so the line
// breaks of the source are lost. "The meeting is tomorrow." becomes "spotkanie jest jutro." with 4
// of 4 words translated: "The" is dropped but still counted. Unknown words keep their spelling and
// case.
std::string przetlumacz(const std::string& dane) {
  const bool polski = wyglada_na_polski(dane);
  const auto& slownik = polski ? slownik_polsko_angielski() : slownik_angielsko_polski();
  std::string wynik;
  std::size_t przetlumaczone = 0;
  const auto lista = slowa(dane);
  for (const auto& slowo : lista) {
    // Punctuation at the end of a word stays where it was.
    std::size_t koniec = slowo.size();
    // The word is cut in two because the dictionaries hold bare words: "tomorrow!?" is looked up
    // as "tomorrow" and gets "!?" back afterwards. A word made of marks alone leaves an empty
    // stem, finds no entry and is kept as it was.
    while (koniec > 0 && std::string_view(".,!?;:").find(slowo[koniec - 1]) != std::string::npos) {
      --koniec;
    }
    const std::string rdzen = slowo.substr(0, koniec);
    const std::string znaki = slowo.substr(koniec);
    std::string cel = rdzen;
    if (auto it = slownik.find(male(rdzen)); it != slownik.end()) {
      cel = it->second;
      ++przetlumaczone;
    }
    // Skipping a dropped word before the separator is added avoids a double space in the result.
    if (cel.empty() && znaki.empty()) continue;
    if (!wynik.empty()) wynik.push_back(' ');
    wynik += cel + znaki;
  }
  std::string naglowek = polski ? "Tłumaczenie na angielski:\n" : "Tłumaczenie na polski:\n";
  std::string uwaga = "\n\n(Przetłumaczono " + std::to_string(przetlumaczone) + " z " +
                      std::to_string(lista.size()) +
                      " słów słownikiem rdzenia lokalnego; pozostałe zostały bez zmian.)";
  return naglowek + wynik + uwaga;
}

// Uses the first sentence, up to 80 characters, as the subject, and a general phrase when there is
// no data, so the letter reads correctly in both cases.
std::string zaproponuj_odpowiedz(const std::string& dane) {
  const auto lista = zdania(dane);
  const std::string temat =
      lista.empty() ? std::string("Twojej wiadomości") : "„" + skroc(lista.front(), 80) + "”";
  // A question mark anywhere in the data counts, not just in the quoted sentence, since the
  // question often comes after an introduction.
  const bool pytanie = dane.find('?') != std::string::npos;
  std::string wynik = "Dzień dobry,\n\ndziękuję za wiadomość w sprawie " + temat + ". ";
  wynik += pytanie ? "Odpowiem na Twoje pytanie najpóźniej jutro, gdy sprawdzę szczegóły."
                   : "Zapoznałem się z nią i wrócę z odpowiedzią wkrótce.";
  wynik += "\n\nPozdrawiam serdecznie";
  return wynik;
}

std::string rozmowa(std::string_view wiadomosc) {
  const std::string tekst = przytnij(wiadomosc);
  const std::string malymi = male(tekst);
  // These are prefix tests on the trimmed, lowered text, so "Hej, mam pytanie" gets the greeting
  // and the rest of the message is not looked at.
  if (malymi.starts_with("cześć") || malymi.starts_with("hej") ||
      malymi.starts_with("dzień dobry") || malymi.starts_with("witaj")) {
    return "Cześć! Jestem asystentem Kelvra Axo działającym na rdzeniu lokalnym. W czym mogę "
           "pomóc?";
  }
  const auto liczba = slowa(tekst).size();
  std::string wynik = "Rozumiem: „" + skroc(tekst, 120) + "”. ";
  // The emptiness test must come first, because back() on an empty string is undefined. An empty
  // message takes the other branch and is reported as 0 words.
  if (!tekst.empty() && tekst.back() == '?') {
    wynik +=
        "To dobre pytanie. Rdzeń lokalny nie ma dostępu do internetu, więc odpowiadam na "
        "podstawie tego, co już wiem: warto zacząć od najważniejszego kroku i sprawdzić "
        "go w praktyce.";
  } else {
    wynik += "Zapisałem to. Twoja wiadomość ma " + std::to_string(liczba) + " " +
             forma_slow(liczba) +
             ". Daj znać, jeśli mam coś podsumować, przetłumaczyć lub "
             "przygotować odpowiedź.";
  }
  return wynik;
}

}  // namespace

// Entry point for the whole responder. Instructions work on the extracted data, while the
// conversational answer receives the full message, because there the first line is part of what
// was said.
std::string odpowiedz_asystenta(std::string_view wiadomosc) {
  switch (rozpoznaj(wiadomosc)) {
    case Polecenie::podsumuj:
      return podsumuj(dane_z_wiadomosci(wiadomosc));
    case Polecenie::przetlumacz:
      return przetlumacz(dane_z_wiadomosci(wiadomosc));
    case Polecenie::odpowiedz:
      return zaproponuj_odpowiedz(dane_z_wiadomosci(wiadomosc));
    case Polecenie::brak:
      break;
  }
  return rozmowa(wiadomosc);
}

}  // namespace axo::rdzen
