// Start-up and shutdown of the window program, and its process-wide state.
#pragma once

#include <memory>
#include <optional>

#include "regex/regex_object.h"
#include "text/text_array.h"

namespace ch {

// The program's whole state. Element k of each array belongs to row k - 1 of the course list.
// Only the window thread touches the list and the arrays: a harvest hands its rows over to it, and
// the copy commands run on it, so a row is never seen without its elements and no lock is needed.
// The window checks this in debug builds.
struct Globals {
  std::optional<TextArray> CourseAddresses;
  std::unique_ptr<RegexObject> LinkMatcher;
  std::optional<TextArray> CourseNames;
};

// The process's globals.
Globals& ProgramGlobals();
// Creates CourseAddresses (empty), LinkMatcher (nothing matched yet) and CourseNames (empty), in
// that order.
void InitializeGlobals();
// The exit routine: releases CourseAddresses, destroys LinkMatcher, releases CourseNames.
void ReleaseGlobals();

// The exit-routine list, run in order of registration at the normal end. Registering a routine
// already in the list does nothing.
using ExitRoutine = void (*)();
void RegisterExitRoutine(ExitRoutine routine);
// Runs the routines in order of registration, then empties the list.
void RunExitRoutines();

// The program: creates the globals, shows the notice and then the main window, runs until the
// window is closed and releases the globals. Reads no command line. Returns the exit code: 0.
int RunProgram();

}  // namespace ch
