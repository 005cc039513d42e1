// @ts-check
// Entry point of the main window's page.

import { oznaczFaze } from './fazy-startu.js';
import { sledzNaruszeniaPolityki } from './naruszenia.js';
import { uruchomPulpit } from './pulpit.js';

sledzNaruszeniaPolityki(document);
oznaczFaze('moduly');
void uruchomPulpit();
