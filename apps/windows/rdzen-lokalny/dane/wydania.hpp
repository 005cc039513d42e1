#pragma once
// Names of release files that may be served: ASCII letters, digits, ".", "-" and "_", not
// starting with a dot, so no path, hidden file or parent reference can be asked for.

#include <string>

namespace axo::rdzen::dane {

bool bezpieczna_nazwa_pliku(const std::string& nazwa);

}  // namespace axo::rdzen::dane
