// @ts-check
// Entry script of przybornik.html.
import { uruchomPrzybornik } from './przybornik.js';

const korzen = document.getElementById('axo-aplikacja');
if (korzen) uruchomPrzybornik(korzen);
