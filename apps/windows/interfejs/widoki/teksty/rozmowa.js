// @ts-check
// Texts of the conversation view, the Now panel and the conversation history.

export const rozmowa = {
  aria: 'Rozmowa',
  nowa: 'Nowa rozmowa',
  tytulDomyslny: 'Rozmowa',
  opisPusty: 'Napisz pierwszą wiadomość',
  licznik: ['wiadomość', 'wiadomości', 'wiadomości'],
  podpowiedzi: ['Pokaż pracujących agentów', 'Co mam dziś w kalendarzu?', 'Zapamiętaj, że…'],
  wysylanie: 'Wysyłanie…',
  niewyslano: 'Nie wysłano.',
  wyslijPonownie: 'Wyślij ponownie',
  przerwana: 'Odpowiedź została przerwana.',
  przerwanaBledem: 'Odpowiedź przerwał błąd. Wyślij wiadomość ponownie.',
  pisze: 'Pisze…',
  pustyTytul: 'Zacznij rozmowę',
  pustyOpis: 'Asystent odpowiada na bieżąco — tekst pojawia się w trakcie pisania.',
  poleAria: 'Wiadomość do asystenta',
  polePodpowiedz: 'Napisz wiadomość…',
  wyslij: 'Wyślij',
  offline: {
    tytul: 'Brak połączenia z serwerem',
    opis: 'Wiadomości zostaną wysłane po przywróceniu połączenia.',
  },
  otwarcieBlad: 'Nie udało się otworzyć rozmowy.',
};

export const teraz = {
  tytul: 'Teraz',
  agenci: 'Agenci',
  brakAgentow: 'Żaden agent nie pracuje.',
  pracuje: 'Pracuje',
  czeka: 'Czeka',
  decyzja: 'Decyzja',
  oczekujace: 'Decyzje do podjęcia: {n}',
  otworz: 'Otwórz',
  serwer: 'Serwer',
  polaczenie: 'Połączenie',
  aktywne: 'Aktywne',
  laczenie: 'Łączenie',
  rozlaczono: 'Rozłączono',
  wersja: 'Wersja',
  rozmowy: 'Rozmowy',
};

export const historia = {
  tytul: 'Historia rozmów',
  odswiezAria: 'Odśwież listę rozmów',
  nowa: 'Nowa rozmowa',
  pusty: { tytul: 'Brak rozmów', opis: 'Pierwsza rozmowa pojawi się tutaj.' },
  ostatniaZmiana: 'Ostatnia zmiana: {czas}',
  blad: { tytul: 'Nie udało się wczytać historii rozmów.', opis: 'Spróbuj ponownie za chwilę.' },
};
