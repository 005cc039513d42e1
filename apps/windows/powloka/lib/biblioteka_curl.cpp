/*
 * Opens libcurl at run time and hands out a table of its functions. The first call of
 * biblioteka_curl, from a request or from the background thread, does the loading, and later calls
 * get the same pointer. The deleters at the end go through that table too, so handles and lists
 * are freed by the library that made them.
 */
#include "lib/biblioteka_curl.hpp"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>
#include <thread>

namespace axo {

namespace {

// The name the library is installed under (its soname), as the linker would have recorded it.
constexpr const char* kPlikBiblioteki = "libcurl.so.4";

// F is taken from the field being filled, so the table's declaration decides the type the symbol
// is cast to.
template <typename F>
bool wez(void* biblioteka, const char* nazwa, F& funkcja) {
  funkcja = reinterpret_cast<F>(dlsym(biblioteka, nazwa));
  return funkcja != nullptr;
}

const BibliotekaCurl* otworz() {
  void* biblioteka = dlopen(kPlikBiblioteki, RTLD_NOW | RTLD_LOCAL);
  if (biblioteka == nullptr) {
    std::fprintf(stderr, "nie można otworzyć %s: %s\n", kPlikBiblioteki, dlerror());
    return nullptr;
  }
  // Opened for the rest of the process: handles and the library's own state live on in it.
  static BibliotekaCurl f{};
  CURLcode (*global_init)(long) = nullptr;
  // Stops at the first name not found, so dlerror below describes that one.
  const bool wszystkie = wez(biblioteka, "curl_global_init", global_init) &&
                         wez(biblioteka, "curl_easy_init", f.easy_init) &&
                         wez(biblioteka, "curl_easy_setopt", f.easy_setopt) &&
                         wez(biblioteka, "curl_easy_perform", f.easy_perform) &&
                         wez(biblioteka, "curl_easy_getinfo", f.easy_getinfo) &&
                         wez(biblioteka, "curl_easy_cleanup", f.easy_cleanup) &&
                         wez(biblioteka, "curl_easy_strerror", f.easy_strerror) &&
                         wez(biblioteka, "curl_slist_append", f.slist_append) &&
                         wez(biblioteka, "curl_slist_free_all", f.slist_free_all);
  if (!wszystkie) {
    std::fprintf(stderr, "%s nie ma wszystkich funkcji: %s\n", kPlikBiblioteki, dlerror());
    return nullptr;
  }
  if (global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    std::fprintf(stderr, "%s: inicjalizacja nieudana\n", kPlikBiblioteki);
    return nullptr;
  }
  return &f;
}

}  // namespace

const BibliotekaCurl* biblioteka_curl() {
  // A local static is initialised once, under the language's own locking. A failure is kept as
  // well: later calls return nullptr without another attempt.
  static const BibliotekaCurl* const biblioteka = otworz();
  return biblioteka;
}

void otworz_curl_w_tle() {
  static std::once_flag raz;
  std::call_once(raz, [] { std::thread([] { biblioteka_curl(); }).detach(); });
}

// unique_ptr skips its deleter for a null pointer, so this runs only when there is a handle to
// free.
void ZwolnijUchwytCurl::operator()(CURL* uchwyt) const { biblioteka_curl()->easy_cleanup(uchwyt); }

void ZwolnijListeCurl::operator()(curl_slist* lista) const {
  biblioteka_curl()->slist_free_all(lista);
}

}  // namespace axo
