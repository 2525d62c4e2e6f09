#include "base/files.h"
#include "driver/driver.h"

int main(int argc, char** argv) {
  DiscardOutputOnStop();
  return MoxMain(argc - 1, argv + 1);
}
