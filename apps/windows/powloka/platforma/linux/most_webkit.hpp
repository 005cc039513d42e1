#pragma once
// The command bridge as WebKitGTK carries it: pages call shell commands and platform operations
// (window controls, the HTTP facility) and receive shell events.
//
// Only documents of the app scheme (axo:) in the top frame of a bridged web view can call. The
// reply handler lives in an isolated script world that exists only in the top frame, so neither
// subframes nor a document of another scheme can reach it; every call is also checked against
// the web view's current URI on arrival.

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

namespace axo {

// Connects the bridge to `widok`, a web view of the window labelled `etykieta` ("main",
// "pomocnik", "przybornik"). Call once per web view, on the event-loop thread, before it loads
// its first page. The web view must have its own user content manager (WebKit's default).
// Requests of the HTTP facility made by the view's pages are cancelled when the view is
// destroyed or loads another document.
void podlacz_most(WebKitWebView* widok, const std::string& etykieta);

// Delivers the shell event `nazwa` with the JSON text `dane_json` to the page shown in `widok`,
// if that page is an app document. Event-loop thread only.
void wyslij_zdarzenie_do_strony(WebKitWebView* widok, std::string_view nazwa,
                                std::string_view dane_json);

}  // namespace axo
