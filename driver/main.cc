// lorvex: runs a parse routine over every line of a log and writes one
// record per match.
#include <string>
#include <vector>

#include "driver/driver.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return lorvex::Run(args, lorvex::ConfigDirs());
}
