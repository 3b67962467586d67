// The lines the program tells its user, and the one path of a fatal error: standard error
// first, then the system's hook, each with the program's name once.

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "platform/core/UserMessages.h"

namespace korvenel {
namespace {

// What the hooks below were handed, in order.
std::vector<std::string>& Shown() {
  static std::vector<std::string> shown;
  return shown;
}

void RecordLine(const std::string& Line) {
  Shown().push_back(Line);
}

void RunOutOfMemory(const std::string& Line) {
  Shown().push_back(Line);
  throw std::bad_alloc();
}

class UserMessagesTest : public ::testing::Test {
 protected:
  void SetUp() override { Shown().clear(); }
  void TearDown() override { SetFatalErrorHook(nullptr); }
};

// A message in the words the layers give it, and what the user reads.
struct TMessageCase {
  const char* Message;
  const char* Line;
};

const TMessageCase MessageCases[] = {
    {"the window was destroyed by another program on display :7",
     "korvenel: the window was destroyed by another program on display :7"},
    {"\xCE\xA9 is not a layout property\nline 7",
     "korvenel: \xCE\xA9 is not a layout property\nline 7"},
};

TEST_F(UserMessagesTest, EveryLineStartsWithTheProgramsNameOnce) {
  for (const TMessageCase& c : MessageCases) {
    EXPECT_EQ(UserMessage(c.Message), c.Line);
    ::testing::internal::CaptureStderr();
    WriteUserMessage(c.Message);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), std::string(c.Line) + "\n");
  }
}

// Standard error has the line before the hook is called, and the hook the same line, once.
TEST_F(UserMessagesTest, AFatalErrorGoesToStandardErrorAndThroughTheHook) {
  SetFatalErrorHook(RecordLine);
  for (const TMessageCase& c : MessageCases) {
    Shown().clear();
    ::testing::internal::CaptureStderr();
    ShowFatalError(c.Message);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), std::string(c.Line) + "\n");
    EXPECT_EQ(Shown(), std::vector<std::string>{c.Line});
  }
}

// Without a hook (X11, the in-memory display) the line on standard error is all; a hook that
// runs out of memory leaves it there, and the program goes on to end as it would.
TEST_F(UserMessagesTest, AFatalErrorStaysOnStandardErrorWhereTheHookCannotShowIt) {
  const struct {
    const char* Name;
    TFatalErrorHook Hook;
    size_t Calls;
  } cases[] = {{"no hook", nullptr, 0}, {"out of memory", RunOutOfMemory, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Shown().clear();
    SetFatalErrorHook(c.Hook);
    ::testing::internal::CaptureStderr();
    ShowFatalError("out of memory");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "korvenel: out of memory\n");
    EXPECT_EQ(Shown().size(), c.Calls);
  }
}

}  // namespace
}  // namespace korvenel
