// Kelvra Axo: the desktop client's shell.

#include "platforma/uruchom.hpp"

int main(int argc, char** argv) { return axo::platforma::uruchom_aplikacje(argc, argv); }
