/*
 * Starts vktrun, handing VktrunMain the arguments after the program's own name.
 */
#include "run/vktrun.h"

int main(int argc, char** argv) { return vktrun::VktrunMain(argc - 1, argv + 1); }
