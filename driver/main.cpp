/*
 * Process entry: passes the arguments after the program name to MoxMain, returning its status.
 */
#include "base/files.h"
#include "driver/driver.h"

int main(int argc, char** argv) {
  DiscardOutputOnStop();
  return MoxMain({.args = std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc - 1))});
}
