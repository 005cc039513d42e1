/*
 * Answers web view requests under the app scheme with files from the interface directory. One
 * callback checks the address, resolves the path to a file, reads it whole and replies; a refused
 * path gets a short 403 text, an unknown address or missing file a 404. Documents take a longer
 * way: the shell's answers are asked for, written into the text, and the core address among them
 * shapes the policy header. Registration gives WebKit the directory and the answer function in one
 * heap object.
 */
#include "platforma/linux/schemat_aplikacji.hpp"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "lib/konfiguracja.hpp"
#include "lib/most/dyspozytor.hpp"
#include "lib/zasoby.hpp"
#include "platforma/linux/gobiekt.hpp"

namespace axo::platforma {

namespace {

struct Obsluga {
  std::filesystem::path katalog;
  std::function<nlohmann::ordered_json()> odpowiedzi;
};

void odpowiedz(WebKitURISchemeRequest* zadanie, guint status, const char* powod, GBytes* tresc,
               const char* typ, const std::string& polityka) {
  // The stream holds its own reference to the bytes, so the caller may drop its `GDane` as soon as
  // this function returns.
  GObiekt<GInputStream> strumien(g_memory_input_stream_new_from_bytes(tresc));
  GObiekt<WebKitURISchemeResponse> odpowiedz(
      webkit_uri_scheme_response_new(strumien.get(), static_cast<gint64>(g_bytes_get_size(tresc))));
  webkit_uri_scheme_response_set_status(odpowiedz.get(), status, powod);
  webkit_uri_scheme_response_set_content_type(odpowiedz.get(), typ);
  SoupMessageHeaders* naglowki = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The type goes into the headers as well: WebKit takes the response's headers as given.
  const std::string naglowek_typu =
      std::strncmp(typ, "text/", 5) == 0 ? std::string(typ) + "; charset=utf-8" : std::string(typ);
  soup_message_headers_append(naglowki, "Content-Type", naglowek_typu.c_str());
  soup_message_headers_append(naglowki, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(naglowki, "Cache-Control", "no-cache");
  // Plain files and error replies pass an empty policy and go out without the header.
  if (!polityka.empty())
    soup_message_headers_append(naglowki, "Content-Security-Policy", polityka.c_str());
  webkit_uri_scheme_response_set_http_headers(odpowiedz.get(), naglowki);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(zadanie, odpowiedz.get());
}

void odpowiedz_bledem(WebKitURISchemeRequest* zadanie, guint status, const char* powod) {
  // The bytes point straight at `powod` without a copy, so it must outlive the reply; the callers
  // pass string literals.
  GDane tresc(g_bytes_new_static(powod, std::strlen(powod)));
  odpowiedz(zadanie, status, powod, tresc.get(), "text/plain", std::string());
}

void obsluz(WebKitURISchemeRequest* zadanie, gpointer dane) {
  const auto* obsluga = static_cast<const Obsluga*>(dane);
  const char* uri = webkit_uri_scheme_request_get_uri(zadanie);
  if (!adres_aplikacji(uri)) {
    odpowiedz_bledem(zadanie, 404, "Not Found");
    return;
  }
  const char* sciezka = webkit_uri_scheme_request_get_path(zadanie);
  const ZasobAplikacji zasob = rozwiaz_zasob(obsluga->katalog, sciezka ? sciezka : "");
  if (zasob.wynik == ZasobAplikacji::Wynik::odmowa) {
    odpowiedz_bledem(zadanie, 403, "Forbidden");
    return;
  }
  gchar* zawartosc = nullptr;
  gsize dlugosc = 0;
  // For `brak` the read is skipped, and a failed read leaves no buffer, so this branch has nothing
  // to free.
  if (zasob.wynik == ZasobAplikacji::Wynik::brak ||
      !g_file_get_contents(zasob.plik.c_str(), &zawartosc, &dlugosc, nullptr)) {
    odpowiedz_bledem(zadanie, 404, "Not Found");
    return;
  }
  const std::string typ(typ_mime(zasob.plik));
  if (!czy_dokument(zasob.plik)) {
    // The GBytes takes over the buffer here, so only the document path below, which copies it into
    // a string, calls `g_free`.
    GDane tresc(g_bytes_new_take(zawartosc, dlugosc));
    odpowiedz(zadanie, 200, "OK", tresc.get(), typ.c_str(), std::string());
    return;
  }
  std::string dokument(zawartosc, dlugosc);
  g_free(zawartosc);
  // Asked for on each document request, so a reloaded page gets the answers as they are now.
  const nlohmann::ordered_json odpowiedzi = obsluga->odpowiedzi();
  // A missing core address gives an empty string here instead of an exception.
  const auto adres = odpowiedzi.value(nlohmann::ordered_json::json_pointer("/konfiguracja/coreUrl"),
                                      std::string());
  dokument = z_odpowiedziami(std::move(dokument), most::do_tekstu(odpowiedzi));
  // `g_bytes_new` copies the text, so the reply does not depend on the local string.
  GDane tresc(g_bytes_new(dokument.data(), dokument.size()));
  odpowiedz(zadanie, 200, "OK", tresc.get(), typ.c_str(), polityka_tresci(adres));
}

}  // namespace

std::filesystem::path katalog_interfejsu() {
  const char* zmienna = std::getenv("AXO_KATALOG_INTERFEJSU");
  if (zmienna != nullptr && zmienna[0] != '\0') return zmienna;
  std::error_code blad;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", blad);
  if (!blad) {
    // Two steps up from the program: /usr/bin/program looks in /usr/share/kelvra-axo/interfejs.
    auto zainstalowany = program.parent_path().parent_path() / "share" / "kelvra-axo" / "interfejs";
    if (std::filesystem::is_regular_file(zainstalowany / "index.html", blad)) return zainstalowany;
  }
  return AXO_KATALOG_INTERFEJSU;
}

bool adres_aplikacji(const char* uri) {
  if (uri == nullptr) return false;
  const std::string przedrostek = std::string(kAdresAplikacji) + "/";
  return std::strncmp(uri, przedrostek.c_str(), przedrostek.size()) == 0;
}

void zarejestruj_schemat_aplikacji(WebKitWebContext* kontekst, std::filesystem::path katalog,
                                   std::function<nlohmann::ordered_json()> odpowiedzi) {
  auto obsluga = std::make_unique<Obsluga>(Obsluga{std::move(katalog), std::move(odpowiedzi)});
  const std::string schemat(kSchematAplikacji);
  // WebKit owns the `Obsluga` from here on and gives it back to the lambda, which deletes it, when
  // the registration is dropped.
  webkit_web_context_register_uri_scheme(
      kontekst, schemat.c_str(), &obsluz, obsluga.release(),
      [](gpointer dane) { std::unique_ptr<Obsluga>(static_cast<Obsluga*>(dane)); });
  WebKitSecurityManager* bezpieczenstwo = webkit_web_context_get_security_manager(kontekst);
  webkit_security_manager_register_uri_scheme_as_secure(bezpieczenstwo, schemat.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(bezpieczenstwo, schemat.c_str());
}

}  // namespace axo::platforma
