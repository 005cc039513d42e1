#pragma once
// Serving the interface directory to the web views: which file a request names, its type, the
// content security policy sent with every document and the answers written into it ahead.

#include <filesystem>
#include <string>
#include <string_view>

namespace axo {

struct ZasobAplikacji {
  enum class Wynik { plik, odmowa, brak };
  Wynik wynik;
  std::filesystem::path plik;  // canonical path, set for Wynik::plik
};

// Resolves the path part of an app-scheme URI (as it arrives, possibly percent-encoded) to a
// file inside `katalog`. Refused: encoded NUL or malformed escapes, any ".." segment (also when
// encoded), a backslash, and anything whose canonical path (symbolic links followed) is outside
// `katalog`. An empty path or "/" names index.html. A missing file or a directory is `brak`.
ZasobAplikacji rozwiaz_zasob(const std::filesystem::path& katalog, std::string_view sciezka);

// The MIME type for a file name by its extension; application/octet-stream when unknown.
std::string_view typ_mime(const std::filesystem::path& plik);

// Whether the file is a document (HTML), which gets the content security policy.
bool czy_dokument(const std::filesystem::path& plik);

// The content security policy of the interface documents. connect-src admits the app's own
// scheme and `adres_rdzenia` over its http(s) scheme and the matching ws(s) scheme; an address
// that is not a plain http(s)://host[:port] (it can come from a hand-edited settings file) is
// left out so it cannot add anything else to the policy.
std::string polityka_tresci(std::string_view adres_rdzenia);

// The element id of the answers given ahead in a served document.
inline constexpr std::string_view kIdOdpowiedzi = "axo-odpowiedzi";

// `dokument` with `odpowiedzi` (JSON text: an object of command names and their answers) as a
// data block, <script type="application/json" id="axo-odpowiedzi">, before its </head>: the page
// has these answers as it starts instead of asking the shell and waiting behind its own first
// paint. Every "<" of the JSON is written as \u003c, so no text in it can close the element. A
// document without </head> is returned as it is.
std::string z_odpowiedziami(std::string dokument, std::string_view odpowiedzi);

}  // namespace axo
