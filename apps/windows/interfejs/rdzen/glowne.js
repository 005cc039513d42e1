// @ts-check
// Entry point of the main window's page.

import { uruchomPulpit } from './pulpit.js';

void uruchomPulpit();
