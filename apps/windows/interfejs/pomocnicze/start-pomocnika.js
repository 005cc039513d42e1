// @ts-check
// Entry script of pomocnik.html.
import { uruchomPomocnika } from './pomocnik.js';

const korzen = document.getElementById('axo-aplikacja');
if (korzen) uruchomPomocnika({ korzen });
