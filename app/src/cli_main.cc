// course-harvest-cli [OPTIONS] URL: the harvest of the window program on a command line; see
// --help for the options, the output formats and the exit codes.
#include "cli/cli_run.h"

int main(int argc, char** argv) {
  return ch::RunCli(argc, argv);
}
