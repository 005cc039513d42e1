/*
 * Sends one signed HTTP request through libcurl and turns the reply into a JSON object with status
 * and body. rdzen_zadanie copies the core address under its lock, then signs a text built from the
 * method, target, body hash, clock stamp, nonce and device identifier. Those same values must then
 * go out unchanged, or the signature no longer describes the request. zbierz gathers the reply
 * into an Odbior during the transfer; afterwards the curl code, that record and the status decide
 * between a full answer, one with an empty body and a BladPolecenia.
 */
#include "lib/rdzen_zadanie.hpp"

#include <algorithm>
#include <memory>
#include <mutex>

#include "klucz/czas.hpp"
#include "klucz/kryptografia.hpp"
#include "klucz/teksty_protokolu.hpp"
#include "klucz/tozsamosc.hpp"
#include "klucz/utf8.hpp"
#include "lib/biblioteka_curl.hpp"

namespace axo {

namespace {

constexpr const char* kNiesparowane = "Urządzenie nie jest sparowane z rdzeniem";
constexpr const char* kZlyCel = "Dozwolone są wyłącznie ścieżki /api/…";
constexpr const char* kBrakPolaczenia = "Brak połączenia z rdzeniem: ";
constexpr const char* kZaDuzeCialo = "treść odpowiedzi przekracza 10 MiB";
constexpr const char* kNieUtf8 = "treść odpowiedzi nie jest poprawnym tekstem UTF-8";

void dopisz_naglowek(const BibliotekaCurl& api, ListaCurl& lista, const std::string& wiersz) {
  // Null means the append failed; the old list is then untouched and still owned by `lista`, so
  // the throw frees it.
  curl_slist* nowa = api.slist_append(lista.get(), wiersz.c_str());
  if (!nowa) throw BladPolecenia(std::string(kBrakPolaczenia) + "brak pamięci");
  (void)lista.release();
  // For a non-empty list libcurl returns the same head, so without the release above this reset
  // would free the list it is about to own.
  lista.reset(nowa);
}

// An HTTP method must be a token; anything else could change the request line.
bool poprawna_metoda(std::string_view metoda) {
  // Needed on its own, because all_of is true for an empty range.
  if (metoda.empty()) return false;
  return std::all_of(metoda.begin(), metoda.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
  });
}

struct Odbior {
  std::string cialo;
  bool za_duze = false;
};

// The size is tested before appending, so `cialo` never exceeds the limit: a body of exactly 10
// MiB passes, and one more byte stops the transfer with the earlier chunks still held.
size_t zbierz(char* dane, size_t rozmiar, size_t ile, void* uzytkownik) {
  auto* odbior = static_cast<Odbior*>(uzytkownik);
  const size_t n = rozmiar * ile;
  if (odbior->cialo.size() + n > RDZEN_LIMIT_CIALA) {
    odbior->za_duze = true;
    return 0;  // aborts the transfer with CURLE_WRITE_ERROR
  }
  odbior->cialo.append(dane, n);
  return n;
}

// Failures that happen after the answer's status line arrived, while its body was read.
bool blad_odczytu_ciala(CURLcode kod) {
  return kod == CURLE_WRITE_ERROR || kod == CURLE_PARTIAL_FILE || kod == CURLE_RECV_ERROR ||
         kod == CURLE_BAD_CONTENT_ENCODING || kod == CURLE_HTTP2_STREAM;
}

// An empty buffer means libcurl left no detailed message, so the general text for the code is
// used; the caller must zero the buffer first.
std::string opis_bledu(const BibliotekaCurl& api, CURLcode kod, const char* bufor) {
  return bufor[0] != '\0' ? std::string(bufor) : std::string(api.easy_strerror(kod));
}

nlohmann::json wynik(long status, std::string cialo) {
  nlohmann::json odpowiedz;
  odpowiedz["status"] = status;
  odpowiedz["body"] = std::move(cialo);
  return odpowiedz;
}

}  // namespace

bool rdzen_cel_dozwolony(std::string_view cel) {
  // The ".." test is a plain substring search, so "/api/a..b" is refused as well as "/api/../x".
  if (!cel.starts_with("/api/") || cel.find("..") != std::string_view::npos) return false;
  const auto znaki = utf8::znaki(cel);
  if (!znaki) return false;
  return std::none_of(znaki->begin(), znaki->end(), utf8::bialy_znak);
}

nlohmann::json rdzen_zadanie(Stan& stan, const std::string& metoda, const std::string& cel,
                             const std::optional<std::string>& cialo,
                             std::chrono::milliseconds limit) {
  std::string adres;
  {
    // The lock covers just this copy, so a slow exchange does not hold up a change of settings.
    std::lock_guard lock(stan.ustawienia.blokada);
    adres = stan.ustawienia.wartosc.coreUrl;
  }
  const auto urzadzenie = identyfikator_urzadzenia(stan);
  if (!urzadzenie) throw BladPolecenia(kNiesparowane);
  const std::int64_t znacznik = znacznik_czasu(stan);
  if (!rdzen_cel_dozwolony(cel)) throw BladPolecenia(kZlyCel);

  std::string metoda_wielka = metoda;
  // Converts ASCII letters only, independent of locale, and before signing, so "post" is both
  // signed and sent as "POST".
  std::transform(metoda_wielka.begin(), metoda_wielka.end(), metoda_wielka.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
  const std::string nonce = nowy_nonce();
  // A missing body and an empty one give the same hash, that of zero bytes.
  const std::string skrot = sha256_hex(cialo.value_or(""));
  const std::string tekst = tekst_zadania(metoda_wielka, cel, skrot, znacznik, nonce, *urzadzenie);
  const std::string podpis = podpisz(stan, tekst);

  // Tested after signing, so when both would fail the caller gets the signing error.
  if (!poprawna_metoda(metoda_wielka)) {
    throw BladPolecenia(std::string(kBrakPolaczenia) + "nieprawidłowa metoda HTTP");
  }

  const BibliotekaCurl* const biblioteka = biblioteka_curl();
  UchwytCurl curl(biblioteka != nullptr ? biblioteka->easy_init() : nullptr);
  if (!curl) throw BladPolecenia(std::string(kBrakPolaczenia) + "nie można uruchomić klienta HTTP");
  const BibliotekaCurl& api = *biblioteka;
  CURL* c = curl.get();

  ListaCurl naglowki;
  dopisz_naglowek(api, naglowki, "X-Axo-Device: " + *urzadzenie);
  dopisz_naglowek(api, naglowki, "X-Axo-Timestamp: " + std::to_string(znacznik));
  dopisz_naglowek(api, naglowki, "X-Axo-Nonce: " + nonce);
  dopisz_naglowek(api, naglowki, "X-Axo-Signature: " + podpis);
  dopisz_naglowek(api, naglowki, "Content-Type: application/json");

  const std::string url = adres + cel;
  char bufor_bledu[CURL_ERROR_SIZE] = {0};
  Odbior odbior;

  api.easy_setopt(c, CURLOPT_URL, url.c_str());
  api.easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  api.easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  api.easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  api.easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  // Covers the whole transfer including redirects; libcurl reads 0 as no time limit.
  api.easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
  // Keeps libcurl from using signals for timeouts, which matters because this runs on a worker
  // thread.
  api.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  api.easy_setopt(c, CURLOPT_ERRORBUFFER, bufor_bledu);
  api.easy_setopt(c, CURLOPT_HTTPHEADER, naglowki.get());
  api.easy_setopt(c, CURLOPT_WRITEFUNCTION, zbierz);
  api.easy_setopt(c, CURLOPT_WRITEDATA, &odbior);
  // HEAD needs NOBODY, as a mere change of the method name would leave libcurl waiting for a body.
  // A GET without a body is libcurl's default; a GET with one must be named, since POSTFIELDS
  // would otherwise turn it into a POST.
  if (metoda_wielka == "HEAD") {
    api.easy_setopt(c, CURLOPT_NOBODY, 1L);
  } else if (metoda_wielka != "GET" || cialo) {
    api.easy_setopt(c, CURLOPT_CUSTOMREQUEST, metoda_wielka.c_str());
  }
  if (cialo) {
    // The explicit size lets the body contain zero bytes. POSTFIELDS keeps the pointer without
    // copying, so `cialo` must stay alive and unchanged until easy_perform returns.
    api.easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(cialo->size()));
    api.easy_setopt(c, CURLOPT_POSTFIELDS, cialo->data());
  }

  const CURLcode kod = api.easy_perform(c);
  // Stays 0 when no response arrived, which below separates a failed connection from a failed body
  // read.
  long status = 0;
  api.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);

  std::optional<std::string> blad_ciala;
  if (kod != CURLE_OK) {
    // Asked first, because zbierz's refusal also surfaces as CURLE_WRITE_ERROR and would otherwise
    // get libcurl's generic text.
    if (odbior.za_duze) {
      blad_ciala = kZaDuzeCialo;
    } else if (status > 0 && blad_odczytu_ciala(kod)) {
      blad_ciala = opis_bledu(api, kod, bufor_bledu);
    } else {
      throw BladPolecenia(std::string(kBrakPolaczenia) + opis_bledu(api, kod, bufor_bledu));
    }
  } else if (!utf8::poprawny(odbior.cialo)) {
    blad_ciala = kNieUtf8;
  }

  if (blad_ciala) {
    // A body that cannot be used is fatal only for an error status: an oversized reply with status
    // 200 gives {200, ""}, the same reply with status 500 throws.
    if (status >= 400) throw BladPolecenia(*blad_ciala);
    return wynik(status, "");
  }
  return wynik(status, std::move(odbior.cialo));
}

}  // namespace axo
