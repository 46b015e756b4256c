// The main program.
#include "app/ui/main/StrevantProgram.h"

int main(int argc, char** argv) { return StrevantMain(argc, argv); }
