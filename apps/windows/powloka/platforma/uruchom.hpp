#pragma once
// The process: single-instance check, the windowing toolkit, the main window, the start-up
// routine and the event loop. Each backend under platforma/<backend>/ defines it; CMake compiles
// exactly one backend. Gives the process's exit code.

namespace axo::platforma {

int uruchom_aplikacje(int argc, char** argv);

}  // namespace axo::platforma
