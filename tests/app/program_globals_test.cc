// The process-wide state and the exit-routine list.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/program.h"

namespace ch {
namespace {

// A global record of call order; the test clears it first, so earlier runs leave no trace.
std::vector<int> calls;
void First() {
  calls.push_back(1);
}
void Second() {
  calls.push_back(2);
}

TEST(ProgramGlobalsTest, ExitRoutinesRunOnceEachInOrderOfRegistration) {
  calls.clear();
  RegisterExitRoutine(&First);
  RegisterExitRoutine(&Second);
  // A routine that is already registered is not added a second time, so First runs once.
  RegisterExitRoutine(&First);  // already listed: ignored
  RunExitRoutines();
  EXPECT_THAT(calls, ::testing::ElementsAre(1, 2));
  // The first run emptied the list, so this run calls nothing and calls stays {1, 2}.
  RunExitRoutines();  // the list was emptied
  EXPECT_THAT(calls, ::testing::ElementsAre(1, 2));
}

TEST(ProgramGlobalsTest, GlobalsLiveFromInitializationToRelease) {
  InitializeGlobals();
  Globals& globals = ProgramGlobals();
  ASSERT_TRUE(globals.CourseAddresses && globals.LinkMatcher && globals.CourseNames);
  EXPECT_EQ(globals.CourseAddresses->Size(), 0);
  EXPECT_EQ(globals.CourseNames->Size(), 0);
  EXPECT_EQ(globals.LinkMatcher->MatchCount(), 0);
  EXPECT_TRUE(globals.LinkMatcher->SearchedText().IsAbsent());

  globals.CourseNames->Append("x");
  ASSERT_TRUE(globals.LinkMatcher->Create("a", "aa"));
  // Release resets both optionals and the matcher, even after they were filled. The reference
  // obtained earlier still points at the same Globals object.
  ReleaseGlobals();
  EXPECT_FALSE(globals.CourseAddresses.has_value());
  EXPECT_EQ(globals.LinkMatcher, nullptr);
  EXPECT_FALSE(globals.CourseNames.has_value());
}

}  // namespace
}  // namespace ch
