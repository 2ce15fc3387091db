#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "core/Exceptions.h"
#include "core/MainThread.h"
#include "helpers/FnctsSounds.h"

#include <QCoreApplication>
#include <atomic>
#include <thread>

namespace {

// Counts its plays; a copy shares the counters. Can report itself playing and fail on demand.
struct Counters {
    std::atomic<int> plays{0}, clones{0};
    bool failPlay = false;
    bool nullClone = false;
};

class FakeSound : public Sound {
public:
    explicit FakeSound(std::shared_ptr<Counters> c) : Sound(QString(), 0), c_(std::move(c)) {}
    void Play() override {
        if (c_->failPlay) throw IOException(QStringLiteral("cannot play"));
        ++c_->plays;
    }
    bool IsPlaying() const override { return playing; }
    std::shared_ptr<Sound> Clone() const override {
        ++c_->clones;
        if (c_->nullClone) return nullptr;
        auto copy = std::make_shared<FakeSound>(c_);
        copy->playing = true;  // plays until a test says it has ended
        lastClone = copy;
        return copy;
    }
    std::atomic<bool> playing{false};
    mutable std::shared_ptr<FakeSound> lastClone;

private:
    std::shared_ptr<Counters> c_;
};

struct PlayT : ::testing::Test {
    std::int64_t now = 100000;
    std::shared_ptr<Counters> counters = std::make_shared<Counters>();
    std::shared_ptr<FakeSound> sound = std::make_shared<FakeSound>(counters);

    void SetUp() override {
        Fncts::ResetPlayTForTests();
        Fncts::SetPlayTClockForTests([this] { return now; });
    }
    void TearDown() override {
        Fncts::SetPlayTClockForTests(nullptr);
        Fncts::ResetPlayTForTests();
    }
    void burst(int n) {
        for (int i = 0; i < n; ++i) Fncts::PlayT(sound, false);
    }
};

}  // namespace

TEST_F(PlayT, FiftyInABurstThenOnePerTwelveTicks) {
    burst(60);
    EXPECT_EQ(counters->plays, 50);

    now += 11;
    burst(1);
    EXPECT_EQ(counters->plays, 50);  // 11 ticks after the 50th: still at the limit
    now += 1;
    burst(1);
    EXPECT_EQ(counters->plays, 51);  // 12 ticks after the 50th: one step of decay
    burst(1);
    EXPECT_EQ(counters->plays, 51);

    now += 12 * 50;  // a long quiet time empties the count
    burst(60);
    EXPECT_EQ(counters->plays, 101);
}

TEST_F(PlayT, AFailureHoldsTheCountForTheErrorPenalty) {
    burst(49);
    counters->failPlay = true;
    burst(1);  // the 50th fails: the reference moves 120 ticks ahead
    counters->failPlay = false;
    const std::int64_t failedAt = now;
    for (std::int64_t t : {12, 60, 131}) {
        now = failedAt + t;
        burst(1);
        EXPECT_EQ(counters->plays, 49) << t;
    }
    now = failedAt + 132;
    burst(1);
    EXPECT_EQ(counters->plays, 50);
}

TEST_F(PlayT, NoSoundCountsAgainstTheLimit) {
    for (int i = 0; i < 50; ++i) Fncts::PlayT(nullptr, true);
    burst(1);
    EXPECT_EQ(counters->plays, 0);
}

TEST_F(PlayT, ASoundStillPlayingIsPlayedAgainThroughACopy) {
    sound->playing = true;
    burst(1);
    EXPECT_EQ(counters->clones, 1);
    EXPECT_EQ(counters->plays, 1);  // the copy played; the original was left alone

    counters->nullClone = true;
    burst(1);  // no copy came back: nothing plays, nothing is raised
    EXPECT_EQ(counters->clones, 2);
    EXPECT_EQ(counters->plays, 1);
}

TEST_F(PlayT, WaitingOnTheMainThreadReturnsWhenTheCopyEndsAndServesQueuedCalls) {
    sound->playing = true;
    bool ranDuringWait = false;
    PostToMainThread([&] {
        ranDuringWait = true;
        sound->lastClone->playing = false;  // the copy ends
    });
    Fncts::PlayT(sound, true);
    EXPECT_TRUE(ranDuringWait);
    EXPECT_EQ(counters->plays, 1);
}

TEST_F(PlayT, FromAnotherThreadTheSoundStartsOnTheMainThread) {
    std::thread worker([&] { Fncts::PlayT(sound, false); });
    worker.join();
    EXPECT_TRUE(testsupport::waitFor([&] { return counters->plays == 1; }));
}

TEST(BeepNbT, SoundsTheAlertNTimesWhileQueuedCallsStillRun) {
    int alerts = 0;
    Fncts::SetAlertForTests([&] { ++alerts; });
    for (int n : {0, -1}) {
        Fncts::BeepNbT(n);
        EXPECT_EQ(alerts, 0) << n;
    }
    int queued = 0;
    PostToMainThread([&] {
        EXPECT_EQ(alerts, 1);  // runs during the first 10-tick pause
        ++queued;
    });
    Fncts::BeepNbT(3);
    EXPECT_EQ(alerts, 3);
    EXPECT_EQ(queued, 1);
    Fncts::SetAlertForTests(nullptr);
}

TEST(Pause, ServesQueuedCallsAndWaitsTheTicks) {
    Fncts::Pause(0);  // returns at once
    bool ran = false;
    PostToMainThread([&] { ran = true; });
    Fncts::Pause(2);
    EXPECT_TRUE(ran);
}
