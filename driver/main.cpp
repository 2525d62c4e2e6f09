#include "driver/driver.h"

int main(int argc, char** argv) { return MoxMain(argc - 1, argv + 1); }
