// Capturing the selection keeps every clipboard format, byte for byte.

#include "platforma/windows/schowek.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace axo::platforma {
namespace {

UINT format_wlasny() { return RegisterClipboardFormatW(L"Kelvra.Axo.Test.Binarny"); }

const std::string kBinarny("\x00\x01\xFF\xFEobraz\x00\x7F", 11);

// Puts a text and a binary format of our own on the clipboard.
void przygotuj_schowek() {
  ASSERT_TRUE(przywroc_schowek({
      {CF_UNICODETEXT, std::string(reinterpret_cast<const char*>(L"poprzedni schowek"),
                                   sizeof(L"poprzedni schowek"))},
      {format_wlasny(), kBinarny},
  }));
}

std::string bajty_formatu(const ZawartoscSchowka& z, UINT format) {
  for (const auto& f : z) {
    if (f.format == format) return f.bajty;
  }
  return "<brak>";
}

TEST(Schowek, PrzechwycenieOddajeZaznaczenieIPrzywracaWszystkieFormaty) {
  przygotuj_schowek();
  const auto przed = zachowaj_schowek();
  ASSERT_TRUE(przed.has_value());
  ASSERT_EQ(bajty_formatu(*przed, format_wlasny()).substr(0, kBinarny.size()), kBinarny);

  bool pusty_w_chwili_kopiowania = false;
  const std::string zaznaczenie = przechwyc_zaznaczenie(
      [&] {
        // The foreground program answers the copy request.
        pusty_w_chwili_kopiowania = !czytaj_tekst_schowka().has_value();
        zapisz_tekst_schowka("zaznaczony tekst – ąę");
      },
      std::chrono::milliseconds(0));

  EXPECT_TRUE(pusty_w_chwili_kopiowania);
  EXPECT_EQ(zaznaczenie, "zaznaczony tekst – ąę");
  const auto po = zachowaj_schowek();
  ASSERT_TRUE(po.has_value());
  EXPECT_EQ(czytaj_tekst_schowka(), "poprzedni schowek");
  EXPECT_EQ(bajty_formatu(*po, format_wlasny()), bajty_formatu(*przed, format_wlasny()));
  EXPECT_EQ(bajty_formatu(*po, CF_UNICODETEXT), bajty_formatu(*przed, CF_UNICODETEXT));
}

TEST(Schowek, BezZaznaczeniaPustyTekstAPusteSchowkaZostajeKopia) {
  przygotuj_schowek();
  EXPECT_EQ(przechwyc_zaznaczenie([] {}, std::chrono::milliseconds(0)), "");
  EXPECT_EQ(czytaj_tekst_schowka(), "poprzedni schowek");

  // An empty clipboard is not restored: what the copy put there stays.
  ASSERT_TRUE(zapisz_tekst_schowka(""));
  EXPECT_EQ(przechwyc_zaznaczenie([] { zapisz_tekst_schowka("skopiowane"); },
                                  std::chrono::milliseconds(0)),
            "skopiowane");
  EXPECT_EQ(czytaj_tekst_schowka(), "skopiowane");
}

// The real path: Control+C through SendInput reaches the focused edit control of a window of
// ours, which copies its selected text.
TEST(Schowek, WyslaneKopiowanieDocieraDoProgramuNaPierwszymPlanie) {
  przygotuj_schowek();
  HWND okno =
      CreateWindowExW(0, L"EDIT", L"zaznaczenie z edytora", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10,
                      10, 300, 80, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(okno, nullptr);
  SetForegroundWindow(okno);
  SetFocus(okno);
  SendMessageW(okno, EM_SETSEL, 0, -1);

  std::string zaznaczenie;
  std::atomic<bool> gotowe{false};
  std::thread watek([&] {
    zaznaczenie = przechwyc_zaznaczenie();
    gotowe = true;
    PostThreadMessageW(0, 0, 0, 0);
  });
  // The edit control lives on this thread: keep its messages flowing during the capture.
  const DWORD koniec = GetTickCount() + 5000;
  while (!gotowe && GetTickCount() < koniec) {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    Sleep(5);
  }
  watek.join();
  DestroyWindow(okno);
  EXPECT_EQ(zaznaczenie, "zaznaczenie z edytora");
  EXPECT_EQ(czytaj_tekst_schowka(), "poprzedni schowek");
}

}  // namespace
}  // namespace axo::platforma
