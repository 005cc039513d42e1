/*
 * Stores conversations and their messages and streams an answer to each newly stored user message.
 * A POST only saves the message and queues an answer; the text then goes out piece by piece from
 * timer handlers on the event loop, and the finished answer is stored as a message of its own.
 * Each conversation has a queue whose front answer is the one streaming, and the end of one starts
 * the next. The queues and the chosen ending are shared between request handlers and timers, under
 * one mutex. The Rozmowy object must outlive both the routes and the streams, since both keep a
 * pointer to it.
 */
#include "serwer/rozmowy.hpp"

#include <boost/asio/steady_timer.hpp>
#include <functional>
#include <memory>

#include "serwer/asystent.hpp"
#include "serwer/narzedzia.hpp"

namespace axo::rdzen {

namespace {

constexpr std::size_t kMaksDlugoscWiadomosci = 20000;  // code points
constexpr std::size_t kMaksDlugoscTytulu = 200;
// An upper bound: an answer with few words gives fewer pieces.
constexpr std::size_t kFragmentyOdpowiedzi = 8;

[[noreturn]] void zle_dane(std::string wiadomosc) {
  throw BladApi(400, "E_BAD_REQUEST", std::move(wiadomosc));
}

// An optional whole-number query parameter inside [od, do_].
std::int64_t parametr_liczbowy(const Zadanie& zadanie, const std::string& nazwa,
                               std::int64_t domyslny, std::int64_t od, std::int64_t do_) {
  const auto it = zadanie.zapytanie.find(nazwa);
  if (it == zadanie.zapytanie.end()) return domyslny;
  const std::string& t = it->second;
  // Digits only, so a sign or a space is refused. The limit of 12 characters keeps std::stoll from
  // overflowing.
  bool poprawny = !t.empty() && t.size() <= 12;
  for (const char z : t) poprawny = poprawny && z >= '0' && z <= '9';
  if (poprawny) {
    const std::int64_t wartosc = std::stoll(t);
    if (wartosc >= od && wartosc <= do_) return wartosc;
  }
  // Reached both for a malformed number and for one outside the range; a wrong value is never
  // replaced by the default.
  zle_dane("Parametr " + nazwa + " musi być liczbą od " + std::to_string(od) + " do " +
           std::to_string(do_) + ".");
}

// An absent body counts as an empty object, so callers can look up fields without a special case.
// The reference points into the request or to the static object, so it must not be kept longer
// than the request.
const nlohmann::json& obiekt_ciala(const Zadanie& zadanie) {
  static const nlohmann::json pusty = nlohmann::json::object();
  if (zadanie.cialo.is_null()) return pusty;
  if (!zadanie.cialo.is_object()) zle_dane("Treść żądania musi być obiektem JSON.");
  return zadanie.cialo;
}

// Splits an answer into about `ile` pieces at white space; joined they give the answer back.
std::vector<std::string> podziel(const std::string& tekst, std::size_t ile) {
  std::vector<std::size_t> granice;
  for (std::size_t i = 1; i < tekst.size(); ++i) {
    // A cut is allowed only at the first white-space byte after a word, so a run of spaces stays
    // whole at the head of the next piece. Cutting at an ASCII byte also never splits a UTF-8
    // character.
    if ((tekst[i] == ' ' || tekst[i] == '\n') && tekst[i - 1] != ' ' && tekst[i - 1] != '\n') {
      granice.push_back(i);
    }
  }
  std::vector<std::string> fragmenty;
  std::size_t poczatek = 0;
  for (std::size_t k = 1; k < ile && !granice.empty(); ++k) {
    // Takes the first allowed cut at or after k/ile of the text. For 80 bytes, 8 pieces and cuts
    // at 5 and 35, the target 10 gives 35, the targets 20 and 30 give 35 again and are skipped,
    // and 40 finds no cut. The result is two pieces, of 35 and 45 bytes.
    const std::size_t cel = tekst.size() * k / ile;
    auto it = std::lower_bound(granice.begin(), granice.end(), cel);
    if (it == granice.end()) break;
    if (*it <= poczatek) continue;
    fragmenty.push_back(tekst.substr(poczatek, *it - poczatek));
    poczatek = *it;
  }
  // The rest is added unconditionally, so the result has at least one piece, an empty one for an
  // empty text.
  fragmenty.push_back(tekst.substr(poczatek));
  return fragmenty;
}

// Relies on the column order id, tytul, utworzono, zmieniono of the query in lista.
nlohmann::json rozmowa_json(Zapytanie& z) {
  return {{"conversationId", z.tekst(0)},
          {"title", z.tekst_lub_brak(1).value_or("")},
          {"createdAt", czas_iso(z.liczba(2))},
          {"updatedAt", czas_iso(z.liczba(3))}};
}

bool rozmowa_istnieje(Baza& baza, const std::string& id) {
  auto z = baza.przygotuj("SELECT 1 FROM rozmowy WHERE id = ?");
  z.wiaz(1, id);
  return z.krok();
}

}  // namespace

Rozmowy::Rozmowy(Baza& baza, Szyna& szyna, boost::asio::io_context& io)
    : baza_(baza), szyna_(szyna), io_(io) {}

// The handlers capture this. The value matched by "{}" is what they read as parametry.at(0).
void Rozmowy::zarejestruj_trasy(std::vector<Trasa>& trasy) {
  trasy.push_back({"POST", "/api/rozmowy", [this](const Zadanie& z) { return zaloz(z); }});
  trasy.push_back({"GET", "/api/rozmowy", [this](const Zadanie& z) { return lista(z); }});
  trasy.push_back(
      {"GET", "/api/rozmowy/{}/wiadomosci", [this](const Zadanie& z) { return historia(z); }});
  trasy.push_back(
      {"POST", "/api/rozmowy/{}/wiadomosci", [this](const Zadanie& z) { return wyslij(z); }});
}

// Refuses unknown words before storing, because the value later becomes both the stored status and
// the reason in chat.end.
void Rozmowy::ustaw_nastepne_zakonczenie(const std::string& powod) {
  if (powod != "complete" && powod != "interrupted" && powod != "failed") {
    zle_dane("Zakończenie odpowiedzi musi być complete, interrupted albo failed.");
  }
  std::lock_guard zamek(blokada_);
  nastepne_zakonczenie_ = powod;
}

// Reads and clears under one lock, so a chosen ending serves exactly one answer. An empty value
// means that none was chosen.
std::string Rozmowy::wez_zakonczenie() {
  std::lock_guard zamek(blokada_);
  std::string powod = nastepne_zakonczenie_.empty() ? "complete" : nastepne_zakonczenie_;
  nastepne_zakonczenie_.clear();
  return powod;
}

Odpowiedz Rozmowy::zaloz(const Zadanie& zadanie) {
  const auto& cialo = obiekt_ciala(zadanie);
  std::string tytul;
  // A missing or null title is stored as empty text, which wyslij later replaces with the start of
  // the first message.
  if (auto it = cialo.find("title"); it != cialo.end() && !it->is_null()) {
    if (!it->is_string()) zle_dane("Pole title musi być tekstem.");
    // Trimmed before counting, so white space at the ends does not use up the limit.
    tytul = przytnij(it->get_ref<const std::string&>());
    if (liczba_znakow(tytul) > kMaksDlugoscTytulu) {
      zle_dane("Tytuł rozmowy może mieć najwyżej 200 znaków.");
    }
  }
  const std::string id = losowy_identyfikator("roz");
  baza_.wykonaj("INSERT INTO rozmowy (id, tytul, utworzono, zmieniono) VALUES (?, ?, ?, ?)",
                {id, tytul, zadanie.teraz, zadanie.teraz});
  Odpowiedz odpowiedz;
  odpowiedz.status = 201;
  odpowiedz.cialo = {{"conversationId", id},
                     {"title", tytul},
                     {"createdAt", czas_iso(zadanie.teraz)},
                     {"updatedAt", czas_iso(zadanie.teraz)}};
  return odpowiedz;
}

Odpowiedz Rozmowy::lista(const Zadanie& zadanie) {
  const auto limit = parametr_liczbowy(zadanie, "limit", 50, 1, 500);
  std::lock_guard zamek(baza_.blokada());
  // Times are whole seconds, so ties are likely; creation time and then rowid settle them, newest
  // first.
  auto z = baza_.przygotuj(
      "SELECT id, tytul, utworzono, zmieniono FROM rozmowy "
      "ORDER BY zmieniono DESC, utworzono DESC, rowid DESC LIMIT ?");
  z.wiaz(1, limit);
  auto elementy = nlohmann::json::array();
  while (z.krok()) elementy.push_back(rozmowa_json(z));
  Odpowiedz odpowiedz;
  odpowiedz.cialo = {{"items", std::move(elementy)}};
  return odpowiedz;
}

Odpowiedz Rozmowy::historia(const Zadanie& zadanie) {
  const std::string& rozmowa = zadanie.parametry.at(0);
  // The cursor is exclusive: a client passes the last position it has and gets the messages after
  // it. With po=40 and limit=20, the reply starts at the first nr above 40 and holds at most 20
  // messages.
  const auto po = parametr_liczbowy(zadanie, "po", 0, 0, 999999999999);
  const auto limit = parametr_liczbowy(zadanie, "limit", 200, 1, 500);
  std::lock_guard zamek(baza_.blokada());
  if (!rozmowa_istnieje(baza_, rozmowa)) {
    throw BladApi(404, "E_NOT_FOUND", "Nie znaleziono rozmowy.");
  }
  auto z = baza_.przygotuj(
      "SELECT nr, id, rola, tekst, status, utworzono, klient_id FROM wiadomosci "
      "WHERE rozmowa = ? AND nr > ? ORDER BY nr LIMIT ?");
  z.wiaz(1, rozmowa).wiaz(2, po).wiaz(3, limit);
  auto elementy = nlohmann::json::array();
  while (z.krok()) {
    nlohmann::json element = {{"position", z.liczba(0)}, {"messageId", z.tekst(1)},
                              {"role", z.tekst(2)},      {"text", z.tekst(3)},
                              {"status", z.tekst(4)},    {"createdAt", czas_iso(z.liczba(5))}};
    // Left out, rather than sent as null, for messages stored without one, such as the
    // assistant's.
    if (!z.pusta(6)) element["clientId"] = z.tekst(6);
    elementy.push_back(std::move(element));
  }
  Odpowiedz odpowiedz;
  odpowiedz.cialo = {{"conversationId", rozmowa}, {"items", std::move(elementy)}};
  return odpowiedz;
}

Odpowiedz Rozmowy::wyslij(const Zadanie& zadanie) {
  const std::string& rozmowa = zadanie.parametry.at(0);
  const auto& cialo = obiekt_ciala(zadanie);
  const auto it_tekst = cialo.find("text");
  if (it_tekst == cialo.end() || !it_tekst->is_string()) zle_dane("Pole text musi być tekstem.");
  const std::string tekst = przytnij(it_tekst->get_ref<const std::string&>());
  if (tekst.empty()) zle_dane("Wiadomość nie może być pusta.");
  if (liczba_znakow(tekst) > kMaksDlugoscWiadomosci) {
    zle_dane("Wiadomość może mieć najwyżej 20000 znaków.");
  }
  std::optional<std::string> klient_id;
  if (auto it = cialo.find("clientId"); it != cialo.end() && !it->is_null()) {
    // The length here is counted in bytes, unlike the text and the title, which are counted in
    // code points.
    if (!it->is_string() || it->get_ref<const std::string&>().empty() ||
        it->get_ref<const std::string&>().size() > 100) {
      zle_dane("Pole clientId musi być tekstem o długości od 1 do 100.");
    }
    klient_id = it->get<std::string>();
  }
  std::string id = losowy_identyfikator("wia");
  {
    // The existence check, the search for a duplicate and both writes share one transaction, so
    // that they act on the same state. The early exits leave it before anything is written.
    Transakcja transakcja(baza_);
    if (!rozmowa_istnieje(baza_, rozmowa)) {
      throw BladApi(404, "E_NOT_FOUND", "Nie znaleziono rozmowy.");
    }
    if (klient_id) {
      auto z = baza_.przygotuj("SELECT id FROM wiadomosci WHERE rozmowa = ? AND klient_id = ?");
      z.wiaz(1, rozmowa).wiaz(2, *klient_id);
      if (z.krok()) {
        // The same message sent again (a retry after a lost answer): stored once, answered once.
        Odpowiedz odpowiedz;
        odpowiedz.cialo = {{"conversationId", rozmowa},
                           {"messageId", z.tekst(0)},
                           {"clientId", *klient_id},
                           {"duplicate", true}};
        // Returns before rozpocznij_odpowiedz, so a repeated message does not start a second
        // answer. The status stays at its default instead of 202.
        return odpowiedz;
      }
    }
    baza_.wykonaj(
        "INSERT INTO wiadomosci (id, rozmowa, rola, tekst, status, klient_id, utworzono) "
        "VALUES (?, ?, 'user', ?, 'complete', ?, ?)",
        {id, rozmowa, tekst, klient_id ? Wartosc(*klient_id) : Wartosc(nullptr), zadanie.teraz});
    // Moves the conversation up in the list. The first 60 code points become the title only while
    // there is none, so a title given earlier is kept.
    baza_.wykonaj(
        "UPDATE rozmowy SET zmieniono = ?, tytul = CASE WHEN tytul IS NULL OR tytul = '' "
        "THEN ? ELSE tytul END WHERE id = ?",
        {zadanie.teraz, poczatek_znakow(tekst, 60), rozmowa});
    transakcja.zatwierdz();
  }
  // Comes after the commit, so an answer is started only for a message that is stored. The 202
  // below says just that: the answer itself arrives as events.
  rozpocznij_odpowiedz(rozmowa, tekst);
  Odpowiedz odpowiedz;
  odpowiedz.status = 202;
  odpowiedz.cialo = {{"conversationId", rozmowa},
                     {"messageId", id},
                     {"clientId", klient_id ? nlohmann::json(*klient_id) : nlohmann::json()},
                     {"duplicate", false}};
  return odpowiedz;
}

// One streamed answer: each timer step sends one chunk; the last stores the answer and sends
// chat.end. The pending timer's handler holds the only reference.
class StrumienOdpowiedzi : public std::enable_shared_from_this<StrumienOdpowiedzi> {
 public:
  StrumienOdpowiedzi(Baza& baza, Szyna& szyna, boost::asio::io_context& io,
                     std::chrono::milliseconds odstep)
      : baza_(baza), szyna_(szyna), zegar_(io), odstep_(odstep) {}

  // The public fields are filled in by rozpocznij_odpowiedz before the first planuj and are not
  // changed afterwards.
  std::string rozmowa;
  std::vector<std::string> fragmenty;
  // How many pieces go out before the end; it must not exceed fragmenty.size(), as krok indexes
  // without a check.
  std::size_t do_wyslania = 0;
  std::string zakonczenie;
  std::function<void()> po_zakonczeniu;

  void planuj() {
    zegar_.expires_after(odstep_);
    // The handler's shared pointer keeps the object alive until the step has run. A cancelled wait
    // arrives with an error and takes no step.
    zegar_.async_wait([ja = shared_from_this()](const boost::system::error_code& blad) {
      if (!blad) ja->krok();
    });
  }

 private:
  void krok() {
    try {
      if (wyslane_ < do_wyslania) {
        const std::size_t indeks = wyslane_++;
        szyna_.opublikuj(
            "chat.chunk",
            {{"conversationId", rozmowa}, {"index", indeks}, {"text", fragmenty[indeks]}});
        // Each step arms the timer for the next one, so only one wait is pending per answer. The
        // return skips the closing part below.
        planuj();
        return;
      }
      zakoncz();
    } catch (const std::exception&) {
      // The answer is closed as failed rather than left open.
      try {
        szyna_.opublikuj("chat.end", {{"conversationId", rozmowa}, {"reason", "failed"}});
      } catch (const std::exception&) {
      }
    }
    // Runs after success and after failure alike; otherwise one failed answer would block its
    // conversation's queue. The queue drops its reference in this call, but the timer handler
    // still holds one until krok returns.
    if (po_zakonczeniu) po_zakonczeniu();
  }

  void zakoncz() {
    std::string tekst;
    // Only the pieces already sent are stored, so the history matches what was streamed. A
    // "failed" answer sends none and is stored with empty text.
    for (std::size_t i = 0; i < wyslane_; ++i) tekst += fragmenty[i];
    const std::int64_t teraz = teraz_sekundy();
    const std::string id = losowy_identyfikator("wia");
    {
      Transakcja transakcja(baza_);
      baza_.wykonaj(
          "INSERT INTO wiadomosci (id, rozmowa, rola, tekst, status, utworzono) "
          "VALUES (?, ?, 'assistant', ?, ?, ?)",
          {id, rozmowa, tekst, zakonczenie, teraz});
      baza_.wykonaj("UPDATE rozmowy SET zmieniono = ? WHERE id = ?", {teraz, rozmowa});
      transakcja.zatwierdz();
    }
    nlohmann::json koniec = {
        {"conversationId", rozmowa}, {"messageId", id}, {"reason", zakonczenie}};
    if (zakonczenie == "failed") {
      koniec["code"] = "E_MODEL_UNAVAILABLE";
      koniec["message"] = "Asystent nie przygotował odpowiedzi.";
    }
    // Published after the commit, so a client that reads the history on this event finds the
    // message there.
    szyna_.opublikuj("chat.end", koniec);
  }

  Baza& baza_;
  Szyna& szyna_;
  boost::asio::steady_timer zegar_;
  std::chrono::milliseconds odstep_;
  std::size_t wyslane_ = 0;
};

void Rozmowy::rozpocznij_odpowiedz(const std::string& rozmowa, const std::string& pytanie) {
  auto strumien = std::make_shared<StrumienOdpowiedzi>(baza_, szyna_, io_, odstep_fragmentow);
  strumien->rozmowa = rozmowa;
  strumien->fragmenty = podziel(odpowiedz_asystenta(pytanie), kFragmentyOdpowiedzi);
  strumien->zakonczenie = wez_zakonczenie();
  if (strumien->zakonczenie == "interrupted") {
    // Half of the pieces, rounded up: 8 give 4, 5 give 3 and a single piece is still sent.
    strumien->do_wyslania = (strumien->fragmenty.size() + 1) / 2;
  } else if (strumien->zakonczenie == "failed") {
    strumien->do_wyslania = 0;
  } else {
    strumien->do_wyslania = strumien->fragmenty.size();
  }
  strumien->po_zakonczeniu = [this, rozmowa] { nastepna_w_kolejce(rozmowa); };
  bool pierwsza = false;
  {
    std::lock_guard zamek(blokada_);
    auto& kolejka = kolejki_[rozmowa];
    kolejka.push_back(strumien);
    // A size of 1 after the push means that nothing else is streaming here. Otherwise
    // nastepna_w_kolejce starts this answer when its turn comes.
    pierwsza = kolejka.size() == 1;
  }
  if (pierwsza) strumien->planuj();
}

void Rozmowy::nastepna_w_kolejce(const std::string& rozmowa) {
  std::shared_ptr<StrumienOdpowiedzi> nastepna;
  {
    std::lock_guard zamek(blokada_);
    auto it = kolejki_.find(rozmowa);
    // The queue may be gone already, as zatrzymaj clears them all.
    if (it == kolejki_.end()) return;
    if (!it->second.empty()) it->second.pop_front();
    if (it->second.empty()) {
      // An emptied queue is erased, so the map holds only conversations with an unfinished answer.
      kolejki_.erase(it);
    } else {
      nastepna = it->second.front();
    }
  }
  // Started outside the lock, on a shared pointer copied while it was held.
  if (nastepna) nastepna->planuj();
}

void Rozmowy::zatrzymaj() {
  std::lock_guard zamek(blokada_);
  // The queued streams own timers bound to the event loop, so they have to be released before the
  // io_context is destroyed.
  kolejki_.clear();
}

}  // namespace axo::rdzen
