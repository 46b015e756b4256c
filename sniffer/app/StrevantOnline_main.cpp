// The sniffer program.
#include "sniffer/app/SnifferProgram.h"

int main(int argc, char** argv) { return sniffer::SnifferMain(argc, argv); }
