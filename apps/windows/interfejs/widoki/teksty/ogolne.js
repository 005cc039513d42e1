// @ts-check
// Texts of the application frame, general texts, navigation, connection state, pairing and
// field validation. Raw form: teksty.js applies the typography rule to all of them once.

export const aplikacja = {
  nazwa: 'Kelvra Axo',
  tytulDokumentu: '{ekran} · Kelvra Axo',
  przelaczMotywAria: 'Przełącz motyw jasny lub ciemny',
  przelaczMotywPodpowiedz: 'Zmień motyw',
};

export const ogolne = {
  szczegoly: 'Szczegóły',
  sprobujPonownie: 'Spróbuj ponownie',
  odswiez: 'Odśwież',
  anuluj: 'Anuluj',
  zapisz: 'Zapisz',
  usun: 'Usuń',
  cofnij: 'Cofnij',
  wstecz: 'Wróć do listy',
  pozniej: 'Później',
  ladowanie: 'Ładowanie',
  wczoraj: 'wczoraj',
  brakDanych: '–',
  nowePowiadomienie: 'Nowe powiadomienie',
  bladDzialania: 'Nie udało się wykonać działania.',
  kodBledu: 'Kod błędu: {kod}',
  pobrano: 'Zapisano plik „{nazwa}” w katalogu pobranych.',
  pobranieBlad: 'Nie udało się zapisać pliku „{nazwa}”: {powod}',
};

// Module display names are keyed by their route name.
export const nawigacja = {
  rozmowa: 'Rozmowa',
  kontekst: 'Kontekst',
  decyzje: 'Decyzje',
  wiadomosci: 'Wiadomości',
  pamiec: 'Pamięć',
  dziennik: 'Dziennik',
  historia: 'Historia rozmów',
  aplikacje: 'Aplikacje',
  ustawienia: 'Ustawienia',
  wiecej: 'Więcej',
  modulyAria: 'Moduły',
  glownaAria: 'Nawigacja główna',
  panelAria: 'Teraz',
  ostatnieRozmowy: 'Ostatnie rozmowy',
  wszystkieRozmowy: 'Wszystkie rozmowy',
  brakRozmow: 'Brak rozmów',
  rozmowaBezTytulu: 'Rozmowa bez tytułu',
  otwarcieBlad: 'Nie udało się otworzyć rozmowy.',
};

export const polaczenie = {
  ok: 'Połączono',
  laczenie: 'Łączenie…',
  offline: 'Rozłączono',
  sposob: 'Połączenie z serwerem: {sposob}',
  ws: 'WebSocket',
  sse: 'SSE (tryb zapasowy)',
  brak: 'Brak połączenia z serwerem',
};

export const parowanie = {
  nadtytul: 'Parowanie urządzenia',
  bezpieczenstwoTytul: 'Bezpieczne połączenie',
  kod: 'Kod parowania',
  kodPodpowiedz: 'np. K7M2-QX9PD4',
  kodOpis: 'Kod ma 10 znaków, jest jednorazowy i ważny 10 minut. Wielkość liter i myślniki nie mają znaczenia.',
  nazwa: 'Nazwa urządzenia',
  nazwaDomyslna: 'Kelvra Axo · Windows',
  sparuj: 'Sparuj urządzenie',
  pomocTytul: 'Jak uzyskać kod',
  pomocTekst:
    'Na sparowanym telefonie lub komputerze otwórz Ustawienia\u00a0→ Urządzenia\u00a0→ Dodaj\u00a0urządzenie i przepisz tutaj wyświetlony kod.',
  pomocSzczegoly:
    'Kod parowania można też wygenerować na serwerze poleceniem `python -m kelvra_axo.admin pair`. Dostęp sparowanego urządzenia można odwołać na telefonie lub komputerze albo na serwerze poleceniem `python -m kelvra_axo.admin revoke <id>`.',
  blad: {
    tytul: 'Nie udało się sparować urządzenia.',
    opis: 'Spróbuj ponownie. Jeśli błąd się powtórzy, wygeneruj nowy kod.',
  },
  poZapomnieniu: 'Przeglądarka została odłączona. Aby dalej korzystać z Kelvra Axo, sparuj ją ponownie.',
  poOdwolaniu: 'Dostęp tej przeglądarki został odwołany. Sparuj ją ponownie nowym kodem.',
  nieznane: 'Serwer nie rozpoznaje tej przeglądarki. Sparuj ją ponownie nowym kodem.',
};

export const walidacja = {
  wymagane: 'Uzupełnij to pole.',
  tylkoSpacje: 'Pole nie może zawierać samych spacji.',
  zaKrotkie: 'Wpisz co najmniej {liczba}.',
  zaDlugie: 'Wpisz najwyżej {liczba} (teraz: {ile}).',
  znaki: ['znak', 'znaki', 'znaków'],
  liczba: 'Wpisz liczbę całkowitą.',
  zakres: 'Wpisz liczbę od {min} do {max}.',
  port: 'Port to liczba od 1 do 65535.',
  host: 'Wpisz nazwę hosta albo adres IP, np. serwer.example.pl lub 192.168.1.10.',
  nazwaKonta: 'Nazwa konta może zawierać litery, cyfry, kropkę, myślnik, podkreślenie i znak @.',
  aliasSsh: 'Alias może zawierać litery, cyfry, kropkę, myślnik i podkreślenie.',
  kluczPrywatny: 'Wklej cały klucz prywatny razem z wierszami BEGIN i END.',
  kodParowaniaZnaki: 'Kod parowania zawiera tylko litery A–Z i cyfry.',
  kodParowaniaDlugosc: 'Kod parowania ma 10 znaków: litery i cyfry. Myślniki i spacje nie mają znaczenia.',
  podsumowanieJedno: { tytul: 'Popraw zaznaczone pole.', opis: 'Opis błędu jest pod polem.' },
  podsumowanie: { tytul: 'Popraw zaznaczone pola.', opis: 'Opis błędu jest pod każdym zaznaczonym polem.' },
};
