/*
 * Carries out HTTP requests for pages: a request is checked, entered in a shared table and run by
 * libcurl on a detached thread of its own. The thread and the page-facing methods meet in one
 * Przesyl, where the curl callbacks store headers and body bytes and a read takes the bytes out.
 * Whichever comes second, the data or the read, completes the hand-over. The table and each
 * transfer have separate locks that are never held together, and callbacks run with neither held,
 * so a callback may call back into HttpStron.
 */
#include "lib/most/http_stron.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <thread>

#include "lib/biblioteka_curl.hpp"

namespace axo::most {

namespace {

constexpr const char* kAnulowane = "Żądanie anulowane";

bool znak_tokenu(unsigned char c) {
  return std::isalnum(c) ||
         std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool token(std::string_view tekst) {
  return !tekst.empty() && std::all_of(tekst.begin(), tekst.end(), [](char c) {
    // The cast matters because std::isalnum is undefined for the negative values that bytes above
    // 0x7f take in a signed char.
    return znak_tokenu(static_cast<unsigned char>(c));
  });
}

std::string male(std::string_view tekst) {
  std::string wynik(tekst);
  for (auto& c : wynik) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return wynik;
}

// Headers that libcurl sets itself from the request; a page must not override them.
bool naglowek_zastrzezony(std::string_view nazwa) {
  // Header names are case-insensitive, so "Host" and "HOST" must both match the lower-case list.
  const auto m = male(nazwa);
  return m == "host" || m == "content-length" || m == "transfer-encoding" || m == "connection" ||
         m == "expect" || m == "upgrade";
}

std::optional<std::string> sprawdz(const ZadanieHttp& z, std::string_view adres_rdzenia) {
  if (adres_rdzenia.empty() || !url_pod_adresem(z.url, adres_rdzenia)) {
    return "Adres spoza rdzenia jest niedozwolony: " + z.url;
  }
  if (!token(z.metoda) || z.metoda.size() > 32) return "Nieprawidłowa metoda HTTP: " + z.metoda;
  // przesylaj sets no body for GET or HEAD, so accepting one here would drop it silently.
  if ((z.metoda == "GET" || z.metoda == "HEAD") && z.cialo) {
    return "Żądanie " + z.metoda + " nie może mieć treści";
  }
  for (const auto& [nazwa, wartosc] : z.naglowki) {
    // The explicit length 3 keeps the NUL in the set. A line break in a value would start another
    // header line, and a NUL would cut the text where it is passed on as a C string.
    const bool zla_wartosc =
        wartosc.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos;
    if (!token(nazwa) || zla_wartosc || naglowek_zastrzezony(nazwa)) {
      return "Nieprawidłowy nagłówek HTTP: " + nazwa;
    }
  }
  return std::nullopt;
}

std::string przytnij(std::string_view tekst) {
  const auto p = tekst.find_first_not_of(" \t\r\n");
  if (p == std::string_view::npos) return {};
  const auto k = tekst.find_last_not_of(" \t\r\n");
  return std::string(tekst.substr(p, k - p + 1));
}

}  // namespace

bool url_pod_adresem(std::string_view url, std::string_view adres) {
  if (adres.empty() || url.size() < adres.size() || url.substr(0, adres.size()) != adres) {
    return false;
  }
  if (url.size() == adres.size()) return true;
  const char nastepny = url[adres.size()];
  if (nastepny != '/' && nastepny != '?' && nastepny != '#') return false;
  // Nothing a URL parser could read as a different target: no white space or control bytes.
  return std::none_of(url.begin(), url.end(), [](char c) {
    // Without the cast, non-ASCII bytes would be negative where char is signed and would count as
    // control bytes.
    const auto b = static_cast<unsigned char>(c);
    return b <= 0x20 || b == 0x7f || c == '\\';
  });
}

bool status_bez_ciala(long status) {
  return status == 101 || status == 103 || status == 204 || status == 205 || status == 304;
}

// State of one request, shared by its transfer thread and the page's calls. id, wlasciciel and
// zadanie are set before the thread starts and then only read; the fields below blokada are
// guarded by it.
struct HttpStron::Przesyl {
  std::uint64_t id = 0;
  std::uint64_t wlasciciel = 0;
  ZadanieHttp zadanie;
  // Atomic because postep reads it without taking the lock.
  std::atomic<bool> anulowane{false};

  std::mutex blokada;
  // Wakes the transfer thread when it waits in cialo for room in the buffer.
  std::condition_variable sygnal;
  std::string bufor;
  bool naglowki_wyslane = false;
  bool ma_cialo = true;
  bool zakonczony = false;  // the transfer thread is done
  // Set once a read has been given the end or the failure; until then the table keeps the entry,
  // so that the page can still fetch the outcome.
  bool oddany_koniec = false;
  std::optional<std::string> blad;
  long status = 0;
  Naglowki naglowki;
  std::function<void(WynikHttp<OdpowiedzHttp>)> po_naglowkach;
  std::function<void(WynikHttp<KawalekHttp>)> czytelnik;
};

// Open requests by id. Transfer threads hold it weakly, so they can drop their entry when done
// even if the facility itself is already gone.
struct HttpStron::Tabela {
  std::mutex blokada;
  std::uint64_t nastepny_id = 1;
  std::map<std::uint64_t, std::shared_ptr<Przesyl>> przesyly;

  // Erasing an id that is already gone does nothing, so the transfer thread and a read may both
  // try.
  void usun(std::uint64_t id) {
    std::lock_guard zamek(blokada);
    przesyly.erase(id);
  }
};

namespace {

using Przesyl = HttpStron::Przesyl;

// Nothing more will be asked of a transfer that ended and whose page has had everything.
bool do_usuniecia(const Przesyl& p) { return p.zakonczony && (p.oddany_koniec || !p.ma_cialo); }

// Hands buffered data (or the end, or the failure) to a waiting read. Called with the lock held;
// gives the callback and its value to call after the lock is released.
std::optional<std::pair<std::function<void(WynikHttp<KawalekHttp>)>, WynikHttp<KawalekHttp>>> wydaj(
    Przesyl& p) {
  if (!p.czytelnik) return std::nullopt;
  // Buffered bytes go out before the end or a failure, so data that arrived ahead of a broken
  // connection still reaches the page.
  if (!p.bufor.empty()) {
    KawalekHttp k;
    if (p.bufor.size() <= HttpStron::kBufor) {
      k.bajty = std::move(p.bufor);
      p.bufor.clear();
    } else {
      // The buffer can exceed kBufor because cialo appends before it waits: with 1,064,384 bytes
      // held, this read takes 1,048,576 and leaves 15,808 for the next.
      k.bajty = p.bufor.substr(0, HttpStron::kBufor);
      p.bufor.erase(0, HttpStron::kBufor);
    }
    // The last data piece carries the end with it, which saves a read. After a failure it does
    // not, so the next read receives the error.
    k.koniec = p.zakonczony && p.bufor.empty() && !p.blad;
    if (k.koniec) p.oddany_koniec = true;
    p.sygnal.notify_all();
    return std::pair{std::exchange(p.czytelnik, nullptr), WynikHttp<KawalekHttp>{std::move(k)}};
  }
  // The read stays registered and is served by the next call of cialo or by the end of przesylaj.
  if (!p.zakonczony) return std::nullopt;
  p.oddany_koniec = true;
  if (p.blad) {
    return std::pair{std::exchange(p.czytelnik, nullptr), WynikHttp<KawalekHttp>{*p.blad}};
  }
  return std::pair{std::exchange(p.czytelnik, nullptr),
                   WynikHttp<KawalekHttp>{KawalekHttp{{}, true}}};
}

// Sends the status and headers once they are final. Called with the lock held.
std::function<void()> oddaj_naglowki(Przesyl& p) {
  if (p.naglowki_wyslane || !p.po_naglowkach) return {};
  p.naglowki_wyslane = true;
  OdpowiedzHttp o;
  o.id = p.id;
  o.status = p.status;
  o.naglowki = p.naglowki;
  o.ma_cialo = !status_bez_ciala(p.status) && p.zadanie.metoda != "HEAD";
  // Kept for cialo, which then discards body bytes, and for do_usuniecia, which then needs no
  // final read.
  p.ma_cialo = o.ma_cialo;
  return [f = std::exchange(p.po_naglowkach, nullptr), o = std::move(o)]() mutable {
    f(std::move(o));
  };
}

// Called by libcurl for each header line, which is not NUL-terminated. Returning anything but the
// full byte count would abort the transfer.
size_t naglowek(char* dane, size_t rozmiar, size_t n, void* wsk) {
  auto& p = *static_cast<Przesyl*>(wsk);
  const std::string_view linia(dane, rozmiar * n);
  std::function<void()> po;
  {
    std::lock_guard zamek(p.blokada);
    if (linia.starts_with("HTTP/")) {
      // A status line opens a new header block, so the headers of an interim answer are dropped
      // here.
      p.naglowki.clear();
      const auto spacja = linia.find(' ');
      // For "HTTP/1.1 200 OK" the space is at index 8, and the three characters from index 9 give
      // 200.
      p.status = spacja == std::string_view::npos
                     ? 0
                     : std::atol(std::string(linia.substr(spacja + 1, 3)).c_str());
    } else if (linia == "\r\n" || linia == "\n") {
      // An interim answer (100 Continue, 103 Early Hints) is followed by the real one.
      if (p.status >= 200 || p.status == 101) po = oddaj_naglowki(p);
    } else if (const auto dwukropek = linia.find(':'); dwukropek != std::string_view::npos) {
      // Splitting at the first colon keeps later colons in the value; repeated names stay separate
      // entries.
      p.naglowki.emplace_back(przytnij(linia.substr(0, dwukropek)),
                              przytnij(linia.substr(dwukropek + 1)));
    }
  }
  // Called only after the lock is released, since the callback may start a read, which takes the
  // same lock.
  if (po) po();
  return rozmiar * n;
}

size_t cialo(char* dane, size_t rozmiar, size_t n, void* wsk) {
  auto& p = *static_cast<Przesyl*>(wsk);
  decltype(wydaj(p)) oddanie;
  {
    std::unique_lock zamek(p.blokada);
    // Accepting fewer bytes than offered makes libcurl end the transfer with a write error.
    if (p.anulowane) return 0;
    if (!p.ma_cialo) return rozmiar * n;
    p.bufor.append(dane, rozmiar * n);
    oddanie = wydaj(p);
  }
  if (oddanie) oddanie->first(std::move(oddanie->second));
  // The lock is taken afresh because the callback may have read or cancelled meanwhile. postep is
  // not called while the thread waits here, so a cancel has to signal sygnal.
  std::unique_lock zamek(p.blokada);
  // The page reads at its own pace; hold the transfer while the buffer is full.
  p.sygnal.wait(zamek, [&p] { return p.anulowane || p.bufor.size() < HttpStron::kBufor; });
  return p.anulowane ? 0 : rozmiar * n;
}

// A non-zero result aborts the transfer. libcurl calls this even when no data moves, so a quiet
// event stream can be cancelled too.
int postep(void* wsk, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Przesyl*>(wsk)->anulowane ? 1 : 0;
}

void przesylaj(const std::shared_ptr<Przesyl>& wsk,
               const std::weak_ptr<HttpStron::Tabela>& tabela) {
  auto& p = *wsk;
  std::string opis_bledu;
  // Starts as a failure, so a missing library or handle takes the error path below.
  CURLcode wynik = CURLE_FAILED_INIT;
  char bufor_bledu[CURL_ERROR_SIZE] = {};
  const BibliotekaCurl* const biblioteka = biblioteka_curl();
  if (UchwytCurl curl{biblioteka != nullptr ? biblioteka->easy_init() : nullptr}) {
    const BibliotekaCurl& api = *biblioteka;
    CURL* c = curl.get();
    ListaCurl lista;
    for (const auto& [nazwa, wartosc] : p.zadanie.naglowki) {
      // libcurl reads "Name:" without a value as a request to remove the header; "Name;" sends it
      // empty.
      const auto linia = wartosc.empty() ? nazwa + ";" : nazwa + ": " + wartosc;
      // The list is released first because reset would otherwise free the nodes that the returned
      // list still contains.
      lista.reset(api.slist_append(lista.release(), linia.c_str()));
    }
    // Removes the Expect header that libcurl may add to larger bodies, which would make it wait
    // for a 100 answer.
    lista.reset(api.slist_append(lista.release(), "Expect:"));
    api.easy_setopt(c, CURLOPT_URL, p.zadanie.url.c_str());
    api.easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    api.easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for timeouts, which does not work in a program with several
    // threads.
    api.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // Only connecting is limited, to 30 seconds; a limit on the whole transfer would cut long
    // event streams.
    api.easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
    api.easy_setopt(c, CURLOPT_TCP_KEEPALIVE, 1L);
    api.easy_setopt(c, CURLOPT_HTTPHEADER, lista.get());
    api.easy_setopt(c, CURLOPT_ERRORBUFFER, bufor_bledu);
    api.easy_setopt(c, CURLOPT_HEADERFUNCTION, naglowek);
    api.easy_setopt(c, CURLOPT_HEADERDATA, &p);
    api.easy_setopt(c, CURLOPT_WRITEFUNCTION, cialo);
    api.easy_setopt(c, CURLOPT_WRITEDATA, &p);
    // Progress calls are off by default, and without them postep would not run.
    api.easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    api.easy_setopt(c, CURLOPT_XFERINFOFUNCTION, postep);
    api.easy_setopt(c, CURLOPT_XFERINFODATA, &p);
    const auto& m = p.zadanie.metoda;
    if (m == "HEAD") {
      api.easy_setopt(c, CURLOPT_NOBODY, 1L);
    } else if (m != "GET") {
      // Replaces only the method word. A PUT with a body still uses the POST options below, while
      // a DELETE without one uses neither.
      if (m != "POST") api.easy_setopt(c, CURLOPT_CUSTOMREQUEST, m.c_str());
      if (p.zadanie.cialo || m == "POST") {
        const std::string& tresc = p.zadanie.cialo ? *p.zadanie.cialo : std::string();
        // The size must be set before CURLOPT_COPYPOSTFIELDS, which copies that many bytes;
        // otherwise a body would end at its first NUL.
        api.easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(tresc.size()));
        api.easy_setopt(c, CURLOPT_COPYPOSTFIELDS, tresc.c_str());
      }
    }
    wynik = api.easy_perform(c);
    if (wynik != CURLE_OK) {
      opis_bledu = bufor_bledu[0] != '\0' ? bufor_bledu : api.easy_strerror(wynik);
    } else {
      long status = 0;
      api.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
      std::lock_guard zamek(p.blokada);
      if (p.status == 0) p.status = status;
    }
  } else {
    opis_bledu = "nie można utworzyć połączenia";
  }

  std::function<void()> po;
  std::function<void()> bladNaglowkow;
  decltype(wydaj(p)) oddanie;
  bool usun = false;
  {
    std::lock_guard zamek(p.blokada);
    p.zakonczony = true;
    // Tested first because a cancelled transfer also ends with a curl error and would be reported
    // as a lost connection.
    if (p.anulowane) {
      p.blad = kAnulowane;
    } else if (wynik != CURLE_OK) {
      p.blad = "Brak połączenia z rdzeniem: " + opis_bledu;
    }
    if (!p.naglowki_wyslane) {
      if (p.blad) {
        p.naglowki_wyslane = true;
        // The page gets the failure in place of headers and has no body to read, so the entry can
        // go at once.
        p.ma_cialo = false;
        bladNaglowkow = [f = std::exchange(p.po_naglowkach, nullptr), b = *p.blad] { f(b); };
      } else {
        po = oddaj_naglowki(p);
      }
    }
    oddanie = wydaj(p);
    // Must follow wydaj, which may just have set oddany_koniec.
    usun = do_usuniecia(p);
  }
  // The entry is removed before the callbacks run, so liczba_otwartych no longer counts it when
  // the page hears of the end.
  if (usun) {
    if (auto t = tabela.lock()) t->usun(p.id);
  }
  if (bladNaglowkow) bladNaglowkow();
  if (po) po();
  if (oddanie) oddanie->first(std::move(oddanie->second));
}

}  // namespace

HttpStron::HttpStron() : tabela_(std::make_shared<Tabela>()) {}

// Does not wait for the detached threads. Each holds its own share of its Przesyl, so pending
// callbacks can still run after this returns.
HttpStron::~HttpStron() {
  std::map<std::uint64_t, std::shared_ptr<Przesyl>> wszystkie;
  {
    std::lock_guard zamek(tabela_->blokada);
    wszystkie.swap(tabela_->przesyly);
  }
  for (auto& [id, p] : wszystkie) {
    p->anulowane = true;
    p->sygnal.notify_all();
  }
}

void HttpStron::rozpocznij(std::uint64_t wlasciciel, ZadanieHttp zadanie,
                           std::string_view adres_rdzenia,
                           std::function<void(WynikHttp<OdpowiedzHttp>)> gotowe) {
  if (auto blad = sprawdz(zadanie, adres_rdzenia)) {
    gotowe(std::move(*blad));
    return;
  }
  auto p = std::make_shared<Przesyl>();
  p->wlasciciel = wlasciciel;
  p->zadanie = std::move(zadanie);
  p->po_naglowkach = std::move(gotowe);
  {
    std::lock_guard zamek(tabela_->blokada);
    // The entry exists before the thread starts, so even a transfer that fails at once finds it to
    // remove.
    p->id = tabela_->nastepny_id++;
    tabela_->przesyly.emplace(p->id, p);
  }
  // The thread owns its share of the transfer; the table forgets it once the page has had
  // everything or cancelled, and the thread ends soon after.
  std::thread([p, t = std::weak_ptr<Tabela>(tabela_)] { przesylaj(p, t); }).detach();
}

void HttpStron::czytaj(std::uint64_t wlasciciel, std::uint64_t id,
                       std::function<void(WynikHttp<KawalekHttp>)> gotowe) {
  std::shared_ptr<Przesyl> p;
  {
    std::lock_guard zamek(tabela_->blokada);
    const auto it = tabela_->przesyly.find(id);
    if (it != tabela_->przesyly.end() && it->second->wlasciciel == wlasciciel) p = it->second;
  }
  // A foreign id and an unknown one get the same answer, as does a read after the end was handed
  // out.
  if (!p) {
    gotowe(std::string("Nieznane żądanie HTTP"));
    return;
  }
  decltype(wydaj(*p)) oddanie;
  bool odrzuc = false;
  bool koniec = false;
  {
    std::lock_guard zamek(p->blokada);
    // The earlier read stays in place; gotowe has not been moved on this path and can still report
    // the refusal.
    if (p->czytelnik) {
      odrzuc = true;
    } else {
      p->czytelnik = std::move(gotowe);
      oddanie = wydaj(*p);
      koniec = do_usuniecia(*p);
    }
  }
  if (odrzuc) {
    gotowe(std::string("Poprzedni odczyt treści jeszcze trwa"));
    return;
  }
  if (koniec) tabela_->usun(id);
  if (oddanie) oddanie->first(std::move(oddanie->second));
}

void HttpStron::anuluj(std::uint64_t wlasciciel, std::uint64_t id) {
  std::shared_ptr<Przesyl> p;
  {
    std::lock_guard zamek(tabela_->blokada);
    const auto it = tabela_->przesyly.find(id);
    if (it != tabela_->przesyly.end() && it->second->wlasciciel == wlasciciel) {
      p = it->second;
      tabela_->przesyly.erase(it);
    }
  }
  if (!p) return;
  std::function<void(WynikHttp<KawalekHttp>)> czytelnik;
  {
    std::lock_guard zamek(p->blokada);
    // Set under the lock, so the wait in cialo cannot miss it between testing its condition and
    // going to sleep.
    p->anulowane = true;
    // Taking the read out here means that the ending thread cannot answer it a second time. Unsent
    // headers are left to that thread, which reports the cancel through po_naglowkach.
    czytelnik = std::exchange(p->czytelnik, nullptr);
  }
  p->sygnal.notify_all();
  if (czytelnik) czytelnik(std::string(kAnulowane));
}

void HttpStron::anuluj_wlasciciela(std::uint64_t wlasciciel) {
  // The ids are collected first because anuluj takes the same lock and erases from the map. A
  // request that ends in between is simply not found.
  std::vector<std::uint64_t> ids;
  {
    std::lock_guard zamek(tabela_->blokada);
    for (const auto& [id, p] : tabela_->przesyly) {
      if (p->wlasciciel == wlasciciel) ids.push_back(id);
    }
  }
  for (auto id : ids) anuluj(wlasciciel, id);
}

std::size_t HttpStron::liczba_otwartych() const {
  std::lock_guard zamek(tabela_->blokada);
  return tabela_->przesyly.size();
}

}  // namespace axo::most
