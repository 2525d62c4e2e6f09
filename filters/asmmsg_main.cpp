/*
 * Runs the asmmsg filter over standard input; its status, always 0, becomes the exit status.
 */
#include <cstdio>

#include "filters/filterio.h"

int main() { return RunAsmmsg(stdin); }
