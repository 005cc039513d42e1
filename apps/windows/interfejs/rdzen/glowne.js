// @ts-check
// Entry point of the main window's page.

import { oznaczFaze } from './fazy-startu.js';
import { uruchomPulpit } from './pulpit.js';

oznaczFaze('moduly');
void uruchomPulpit();
