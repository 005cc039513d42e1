#pragma once
// The clipboard on Windows, and capturing the foreground program's selection through it.
//
// The capture keeps everything the clipboard held (every format, not only text), empties it,
// makes the foreground program copy its selection with a synthetic Control+C, reads the copied
// text and puts the kept content back, so an image or a program's own format survives a capture.
// When the clipboard was empty, what the copy left there stays.

#include <windows.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace axo::platforma {

// One clipboard format with its data as bytes (memory formats), or an enhanced metafile.
struct FormatSchowka {
  UINT format = 0;
  std::string bajty;
};

// What the clipboard held. Formats held as other handles (a device-dependent bitmap, a palette,
// an old metafile) are left out: the system offers each picture in a memory format as well (a
// DIB, an enhanced metafile) and makes the others again from it. Owner-drawn and private handle
// formats cannot be copied and are left out.
using ZawartoscSchowka = std::vector<FormatSchowka>;

// Opens the clipboard for the calling thread, retrying while another program holds it; closes
// it on destruction. The owner window is a message-only window of the calling thread.
class OtwartySchowek {
 public:
  OtwartySchowek();
  ~OtwartySchowek();
  OtwartySchowek(const OtwartySchowek&) = delete;
  OtwartySchowek& operator=(const OtwartySchowek&) = delete;
  bool otwarty() const { return otwarty_; }

 private:
  HWND okno_ = nullptr;
  bool otwarty_ = false;
};

// The whole clipboard; nullopt when it cannot be opened.
std::optional<ZawartoscSchowka> zachowaj_schowek();
// Replaces the clipboard's content with `zawartosc`; false when it cannot be opened.
bool przywroc_schowek(const ZawartoscSchowka& zawartosc);
// Plain text (CF_UNICODETEXT) as UTF-8; nullopt when there is none or it cannot be read.
std::optional<std::string> czytaj_tekst_schowka();
// Replaces the clipboard's content with the text; the empty text leaves the clipboard empty.
bool zapisz_tekst_schowka(const std::string& tekst);

// One SendInput call with Control down, C down, C up, Control up.
void wyslij_kopiowanie();

// Captures the selection of the foreground program as described above: `kopiuj` is the copy
// request (wyslij_kopiowanie in the product), `czekaj` the time the program gets to answer.
std::string przechwyc_zaznaczenie(
    const std::function<void()>& kopiuj = wyslij_kopiowanie,
    std::chrono::milliseconds czekaj = std::chrono::milliseconds(180));

}  // namespace axo::platforma
