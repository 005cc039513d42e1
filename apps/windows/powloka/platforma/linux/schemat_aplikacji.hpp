#pragma once
// The app scheme (axo://app/…): serves the interface directory to the web views; documents get
// the content security policy as a response header and the shell's answers given ahead inside.

#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace axo::platforma {

// The interface directory: $AXO_KATALOG_INTERFEJSU when set (tests point it elsewhere);
// else share/kelvra-axo/interfejs beside the executable's bin/ when it holds index.html (an
// installed program, whatever its prefix); otherwise the source directory fixed at build time.
std::filesystem::path katalog_interfejsu();

// Registers the scheme on `kontekst` and marks it secure and CORS-enabled, so its documents are
// a secure context that may load their own modules. `odpowiedzi` gives, for every document, the
// answers written into it ahead (an object of command names and answers); the policy takes the
// core address from its `konfiguracja.coreUrl`.
void zarejestruj_schemat_aplikacji(WebKitWebContext* kontekst, std::filesystem::path katalog,
                                   std::function<nlohmann::ordered_json()> odpowiedzi);

// Whether `uri` is a document of the app scheme.
bool adres_aplikacji(const char* uri);

}  // namespace axo::platforma
