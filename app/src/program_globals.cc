/*
 * Holds the program-wide state: one Globals made on first use, filled by InitializeGlobals and
 * emptied by ReleaseGlobals. It also keeps a list of exit routines that RunExitRoutines calls and
 * clears.
 */
#include <algorithm>
#include <vector>

#include "app/program.h"

namespace ch {
namespace {

std::vector<ExitRoutine>& ExitRoutines() {
  static std::vector<ExitRoutine> routines;
  return routines;
}

}  // namespace

Globals& ProgramGlobals() {
  static Globals globals;
  return globals;
}

void InitializeGlobals() {
  Globals& globals = ProgramGlobals();
  globals.CourseAddresses.emplace();
  globals.LinkMatcher = std::make_unique<RegexObject>();
  globals.CourseNames.emplace();
}

void ReleaseGlobals() {
  Globals& globals = ProgramGlobals();
  globals.CourseAddresses.reset();
  if (globals.LinkMatcher) {
    globals.LinkMatcher->Destroy();
    globals.LinkMatcher.reset();
  }
  globals.CourseNames.reset();
}

void RegisterExitRoutine(ExitRoutine routine) {
  std::vector<ExitRoutine>& routines = ExitRoutines();
  // A routine registered twice is kept, and run, only once.
  if (std::find(routines.begin(), routines.end(), routine) == routines.end()) {
    routines.push_back(routine);
  }
}

void RunExitRoutines() {
  std::vector<ExitRoutine> routines;
  // Swapped out first, so a routine registered during the run waits for a later call instead of
  // joining this loop.
  routines.swap(ExitRoutines());
  for (ExitRoutine routine : routines) {
    routine();
  }
}

}  // namespace ch
