#pragma once
// Downloads started by pages (a link with the `download` attribute, a Blob saved by a page) are
// saved by the shell into the user's download directory under a name that never overwrites a
// file already there. The page that started one is told how it ended by the shell event
// "pobieranie": {"stan":"zapisano","nazwa":…,"sciezka":…} or {"stan":"blad","nazwa":…,"blad":…};
// each outcome also writes a line of the diagnostic log.

#include <webkit2/webkit2.h>

namespace axo::platforma {

// Connects download handling to the shared web context. Event-loop thread only; once.
void obsluguj_pobieranie(WebKitWebContext* kontekst);

// Whether a navigation to `uri` is a page of the app saving one of its own Blobs
// ("blob:axo://app/…"): such a navigation is only ever let through as a download.
bool blob_aplikacji(const char* uri);

}  // namespace axo::platforma
