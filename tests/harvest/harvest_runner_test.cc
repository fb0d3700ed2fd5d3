// Runs queued behind one another on the worker, and stopping while a request hangs.
#include "harvest/harvest_runner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "fixture_site.h"
#include "raw_socket_server.h"
#include "recording_window.h"

namespace ch {
namespace {

using ::testing::ElementsAre;
using namespace std::chrono_literals;

// A site with a course of two lessons at /course.
class HarvestRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string links;
    for (int k = 1; k <= 2; ++k) {
      const std::string path = "/lesson/" + std::to_string(k) + ".html";
      links += "<a href=\"" + site_.Url(path) + "\">L" + std::to_string(k) + "</a>";
      site_.Put(path, FixtureSite::LessonPage("v" + std::to_string(k)));
    }
    site_.Put("/course", FixtureSite::CoursePage(links));
  }

  FixtureSite site_;
  RegexObject linkMatcher_;
};

TEST_F(HarvestRunnerTest, PressesDuringARunQueueRunsThatNeverInterleave) {
  RecordingWindow window(site_.Url("/course"));
  HarvestRunner runner(window, linkMatcher_);
  runner.StartHarvest();
  runner.StartHarvest();
  runner.StartHarvest();
  runner.WaitUntilIdle();

  std::vector<std::string> labels;
  for (const Lesson& lesson : window.Lessons()) {
    labels.emplace_back(lesson.label.View());
  }
  const std::string first = Gbk("第1课   L1");
  const std::string second = Gbk("第2课   L2");
  EXPECT_THAT(labels, ElementsAre(first, second, first, second, first, second));
  EXPECT_EQ(site_.MostInProgress(), 1);
  EXPECT_EQ(site_.Log().size(), 9u);
  EXPECT_TRUE(runner.IsIdle());
}

// Holds the first lesson it is handed until released, so a test can act while a run is in
// progress.
class HoldingWindow : public RecordingWindow {
 public:
  using RecordingWindow::RecordingWindow;
  void AddLesson(const Lesson& lesson) override {
    if (!held_.exchange(true)) {
      reached_.set_value();
      release_.get_future().wait();
    }
    RecordingWindow::AddLesson(lesson);
  }
  void WaitUntilHolding() { reached_.get_future().wait(); }
  void Release() { release_.set_value(); }

 private:
  std::atomic<bool> held_{false};
  std::promise<void> reached_;
  std::promise<void> release_;
};

TEST_F(HarvestRunnerTest, EachRunReadsTheAddressWhenItStarts) {
  site_.Put("/other", FixtureSite::CoursePage("<a href=\"\">Other</a>"));
  HoldingWindow window(site_.Url("/course"));
  HarvestRunner runner(window, linkMatcher_);
  runner.StartHarvest();
  window.WaitUntilHolding();
  runner.StartHarvest();  // pressed during the first run
  window.SetAddress(site_.Url("/other"));
  window.Release();
  runner.WaitUntilIdle();

  std::vector<std::string> titles;
  for (const Lesson& lesson : window.Lessons()) {
    titles.emplace_back(lesson.title.View());
  }
  EXPECT_THAT(titles, ElementsAre("L1", "L2", "Other"));
}

TEST_F(HarvestRunnerTest, AStopInTheMiddleOfARunHandsOverNoFurtherLesson) {
  HoldingWindow window(site_.Url("/course"));
  HarvestRunner runner(window, linkMatcher_);
  runner.StartHarvest();
  window.WaitUntilHolding();  // the first lesson is being handed over
  runner.RequestStop();
  window.Release();
  runner.Stop();

  std::vector<std::string> titles;
  for (const Lesson& lesson : window.Lessons()) {
    titles.emplace_back(lesson.title.View());
  }
  EXPECT_THAT(titles, ElementsAre("L1"));
  EXPECT_EQ(site_.Log().size(), 2u);  // the course page and the first lesson page
}

TEST(HarvestRunnerStopTest, StopAbortsTheHangingRequestAndDropsQueuedRuns) {
  // Accepts, reads the request and never answers.
  RawSocketServer silent([](RawConnection& connection) {
    connection.ReadRequestHead();
    connection.WaitUntilClosed();
  });
  RecordingWindow window(silent.Url("/course"));
  RegexObject linkMatcher;
  HarvestRunner runner(window, linkMatcher);
  runner.StartHarvest();
  runner.StartHarvest();
  while (silent.ConnectionsAccepted() == 0) {
    std::this_thread::sleep_for(1ms);
  }

  // A hang guard only: the abort itself takes milliseconds.
  auto stopped = std::async(std::launch::async, [&] { runner.Stop(); });
  ASSERT_EQ(stopped.wait_for(20s), std::future_status::ready);
  EXPECT_TRUE(window.Lessons().empty());
  EXPECT_EQ(silent.ConnectionsAccepted(), 1);
  runner.StartHarvest();  // ignored once stopped
  EXPECT_EQ(silent.ConnectionsAccepted(), 1);
}

}  // namespace
}  // namespace ch
