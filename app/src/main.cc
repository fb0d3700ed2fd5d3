/*
 * Entry point: the whole program runs in RunProgram, whose result is the exit code.
 */
#include "app/program.h"

int main() {
  return ch::RunProgram();
}
