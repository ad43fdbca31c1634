// The speaker's choice by MORVANE_SOUND, and the sound-server speaker where
// no server answers: the terminal's bell at once, and not a word on the
// screen. (Tones heard from a real server: tests/e2e/sound_test.sh.)
#include "platform/sound/sound_server_speaker.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/sound/speaker_choice.h"
#include "tests/support/counting_terminal.h"
#include "tests/support/temp_directory.h"

namespace morvane {
namespace {

// Plays a short tune: two notes and the silence after each.
void PlayTwoNotes(Speaker& s) {
  s.Tone(311);
  s.Silence();
  s.Tone(247);
  s.Silence();
}

TEST(SpeakerChoice, TheSettingPicksHowTonesSound) {
  EXPECT_EQ(SoundSettingFrom(nullptr), SoundSetting::kServer);
  EXPECT_EQ(SoundSettingFrom(""), SoundSetting::kServer);
  EXPECT_EQ(SoundSettingFrom("on"), SoundSetting::kServer);
  EXPECT_EQ(SoundSettingFrom("off"), SoundSetting::kOff);
  EXPECT_EQ(SoundSettingFrom("bell"), SoundSetting::kBell);
  EXPECT_EQ(SoundSettingFrom("OFF"), SoundSetting::kOff);
  EXPECT_EQ(SoundSettingFrom("Bell"), SoundSetting::kBell);
  // A value that names nothing is refused at start; named, it is not taken.
  SoundSetting named = SoundSetting::kOff;
  EXPECT_TRUE(SoundSettingNamed("Server", named));
  EXPECT_EQ(named, SoundSetting::kServer);
  EXPECT_FALSE(SoundSettingNamed("loud", named));

  const struct {
    SoundSetting setting;
    int bells_after_tune;  // a tune, then Bell()
  } cases[] = {
      {SoundSetting::kOff, 1},   // tones silent, the bell still rings
      {SoundSetting::kBell, 2},  // the tune rings once, then the bell
  };
  for (const auto& c : cases) {
    CountingTerminal t;
    auto speaker = MakeSpeaker(c.setting, t);
    PlayTwoNotes(*speaker);
    speaker->Bell();
    EXPECT_EQ(t.bells, c.bells_after_tune) << static_cast<int>(c.setting);
  }
}

// Points libpulse at a server address of the test's own and catches what
// the process writes to standard error meanwhile.
class NoServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("PULSE_SERVER");
    had_server_ = old != nullptr;
    if (had_server_) old_server_ = old;
    std::fflush(stderr);
    saved_stderr_ = ::dup(2);
    const int f = ::open((dir_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(f, 0);
    ::dup2(f, 2);
    ::close(f);
  }
  void TearDown() override {
    std::fflush(stderr);
    ::dup2(saved_stderr_, 2);
    ::close(saved_stderr_);
    if (had_server_) {
      ::setenv("PULSE_SERVER", old_server_.c_str(), 1);
    } else {
      ::unsetenv("PULSE_SERVER");
    }
  }
  void UseServer(const std::string& address) { ::setenv("PULSE_SERVER", address.c_str(), 1); }
  std::string Stderr() {
    std::fflush(stderr);
    std::ifstream in(dir_ / "stderr");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static double SecondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
  }

  testing::TempDirectory dir_{"morvane-sound"};
  int saved_stderr_ = -1;
  bool had_server_ = false;
  std::string old_server_;
};

TEST_F(NoServerTest, NoServerThereMeansTheBellAtOnceAndNoMessage) {
  UseServer("unix:" + (dir_ / "no-server").string());
  CountingTerminal t;
  const auto start = std::chrono::steady_clock::now();
  {
    SoundServerSpeaker s(t);
    EXPECT_FALSE(s.WaitConnected(2000));
    EXPECT_LT(SecondsSince(start), 1.0);  // refused at once, not after a time-out
    PlayTwoNotes(s);
    EXPECT_EQ(t.bells, 1);  // as the terminal speaker: once for the tune
    s.Bell();
    EXPECT_EQ(t.bells, 2);
  }
  EXPECT_EQ(Stderr(), "");
}

TEST_F(NoServerTest, AServerThatNeverAnswersDelaysNothing) {
  // A socket that takes the connection and never says a word.
  const std::string path = (dir_ / "silent").string();
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  path.copy(address.sun_path, path.size());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  UseServer("unix:" + path);

  CountingTerminal t;
  const auto start = std::chrono::steady_clock::now();
  {
    SoundServerSpeaker s(t);
    PlayTwoNotes(s);  // while the server keeps quiet: the bell
    EXPECT_EQ(t.bells, 1);
    EXPECT_LT(SecondsSince(start), 0.5);
    EXPECT_FALSE(s.WaitConnected(200));  // still waiting for an answer
  }
  EXPECT_LT(SecondsSince(start), 1.5);  // ending the speaker does not wait it out
  ::close(listener);
  EXPECT_EQ(Stderr(), "");
}

}  // namespace
}  // namespace morvane
