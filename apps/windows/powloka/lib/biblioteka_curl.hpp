#pragma once
// libcurl, opened on first use instead of linked into the program. Loading it brings its TLS,
// LDAP, SSH and RTMP libraries along, and GnuTLS with p11-kit initialise themselves as they are
// loaded: in an empty program linked like the shell that is about 50 ms of CPU, paid before
// main() although the first request comes much later. The shell opens the library on a thread
// of its own once the window's page is on its way.

#include <curl/curl.h>

#include <memory>

namespace axo {

// The functions the shell uses, from the opened library.
struct BibliotekaCurl {
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_perform)(CURL*);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  void (*easy_cleanup)(CURL*);
  const char* (*easy_strerror)(CURLcode);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);
};

// The library, opened and globally initialised once (a caller on another thread meanwhile waits
// for it); nullptr when it cannot be opened, the reason then in the shell's standard error.
const BibliotekaCurl* biblioteka_curl();

// Opens the library on a thread of its own, so that the first request finds it ready.
void otworz_curl_w_tle();

struct ZwolnijUchwytCurl {
  void operator()(CURL* uchwyt) const;
};
struct ZwolnijListeCurl {
  void operator()(curl_slist* lista) const;
};
using UchwytCurl = std::unique_ptr<CURL, ZwolnijUchwytCurl>;
using ListaCurl = std::unique_ptr<curl_slist, ZwolnijListeCurl>;

}  // namespace axo
