#include <gtest/gtest.h>

#include "core/Sound.h"
#include "SilentWav.h"

#include <dlfcn.h>

#include <cstdlib>
#include <memory>
#include <string>

// These run against the recording stand-in for libcanberra (the test_core_sound_queue test
// puts it first on the library path); elsewhere they are skipped.
namespace {

struct Stand_in {
    const char* (*takeLog)() = nullptr;
    int (*playing)() = nullptr;
    void (*finishAll)() = nullptr;
};

// Every call queued to the sound thread before this one has been made.
void waitForQueuedSounds() { Sound::PlayAlert(); }

class SoundQueue : public ::testing::Test {
protected:
    void SetUp() override {
        waitForQueuedSounds();
        void* library = dlopen("libcanberra.so.0", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
        if (library) {
            fake_.takeLog = reinterpret_cast<const char* (*)()>(dlsym(library, "velutra_fake_canberra_take_log"));
            fake_.playing = reinterpret_cast<int (*)()>(dlsym(library, "velutra_fake_canberra_playing"));
            fake_.finishAll = reinterpret_cast<void (*)()>(dlsym(library, "velutra_fake_canberra_finish_all"));
        }
        if (!fake_.takeLog || !fake_.playing || !fake_.finishAll) GTEST_SKIP() << "the real sound library is loaded";
        fake_.finishAll();
        fake_.takeLog();
    }

    // The calls that reached the library since the last look, once the queue is through.
    std::string calls() {
        waitForQueuedSounds();
        return fake_.takeLog();
    }

    Stand_in fake_;
};

}  // namespace

// Play and Stop return before the library is called, yet reach it in the order made: a stop
// after a play leaves nothing playing.
TEST_F(SoundQueue, AStopAfterAPlayLeavesNothingPlaying) {
    SilentWavFile wav(2);
    const auto s = Sound::Open(wav.path);
    ASSERT_NE(s, nullptr);
    s->Play();
    EXPECT_TRUE(s->IsPlaying());
    s->Stop();
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_EQ(calls(), "cancel play cancel alert");
    EXPECT_EQ(fake_.playing(), 0);
    EXPECT_FALSE(s->IsPlaying());
}

// A play after a play starts the sound over; the report of the first play's cancellation does
// not end the second, whose own end does.
TEST_F(SoundQueue, APlayAfterAPlayStartsOver) {
    SilentWavFile wav(2);
    const auto s = Sound::Open(wav.path);
    ASSERT_NE(s, nullptr);
    s->Play();
    s->Play();
    EXPECT_EQ(calls(), "cancel play cancel play alert");
    EXPECT_EQ(fake_.playing(), 1);
    EXPECT_TRUE(s->IsPlaying());
    fake_.finishAll();
    EXPECT_FALSE(s->IsPlaying());

    // A copy plays over the original: a stop of one leaves the other playing.
    const auto copy = s->Clone();
    s->Play();
    copy->Play();
    s->Stop();
    EXPECT_EQ(calls(), "cancel play cancel play cancel alert");
    EXPECT_EQ(fake_.playing(), 1);
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_TRUE(copy->IsPlaying());
}

// A queued play that the library refuses ends the playing state; the caller saw no failure.
TEST_F(SoundQueue, AQueuedPlayThatFailsEndsThePlayingState) {
    SilentWavFile wav(2, QStringLiteral("fails.wav"));
    const auto s = Sound::Open(wav.path);
    ASSERT_NE(s, nullptr);
    EXPECT_NO_THROW(s->Play());
    EXPECT_EQ(calls(), "cancel play alert");
    EXPECT_FALSE(s->IsPlaying());
}

// The program quits with plays still queued behind a slow one: the exit neither crashes nor
// hangs, whatever was still waiting.
TEST_F(SoundQueue, TheProgramExitsWithPlaysQueued) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            SilentWavFile wav(2, QStringLiteral("slow.wav"));
            std::shared_ptr<Sound> s = Sound::Open(wav.path);
            if (!s) std::_Exit(2);
            for (int i = 0; i < 50; ++i) s->Play();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
