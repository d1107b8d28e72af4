// corvan-emu: sets up and changes an emulated drive set in a state directory.
#include <iostream>

#include "emu_cli.h"
#include "environment.h"

int main(int argc, char** argv) { return emu::runCli(corvan::ProgramArguments(argc, argv), std::cout, std::cerr); }
