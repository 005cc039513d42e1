#pragma once
// The process on Linux: single-instance check, GTK, the main window, the start-up routine and
// the event loop. Gives the process's exit code.

namespace axo::platforma {

int uruchom_aplikacje(int argc, char** argv);

}  // namespace axo::platforma
