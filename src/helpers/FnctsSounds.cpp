#include "helpers/FnctsSounds.h"

#include "core/MainThread.h"
#include "framework/MessageBox.h"
#include "core/System.h"
#include "core/Thread.h"

#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

constexpr std::int64_t kDecayStep = 12;
constexpr int kBurstLimit = 50;
constexpr std::int64_t kErrorPenalty = 120;
constexpr std::uint16_t kBeepGap = 10;
// A worker waiting for the main thread to start its sound gives up after this long, so a main
// thread that is itself waiting for the worker cannot hold it for ever.
constexpr auto kStartTimeout = std::chrono::seconds(5);

// Burst state, shared by the main thread and the run's worker.
std::mutex burstMutex;
std::int64_t iNbrSon = 0;
std::int64_t TpDerTicks = 0;
std::function<std::int64_t()> clockOverride;
std::function<void()> alertOverride;

std::int64_t ticks() { return clockOverride ? clockOverride() : System::Ticks(); }

void penalise() {
    std::lock_guard<std::mutex> lock(burstMutex);
    TpDerTicks += kErrorPenalty;
}

// Serves timers and queued calls for about ms milliseconds (main thread).
void serveEvents(int ms, QEventLoop::ProcessEventsFlags flags) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec(flags);
}

void sleepMs(int ms) {
    if (Thread* t = Thread::Current()) t->Sleep(ms);
    else std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Step 6 of a play, on the main thread: the sound, or a copy of it when it is still playing.
// Returns what was started, nullptr after a failure (already penalised).
std::shared_ptr<Sound> start(const std::shared_ptr<Sound>& son) {
    try {
        std::shared_ptr<Sound> s = son;
        if (s->IsPlaying()) {
            s = son->Clone();
            if (!s) {
                penalise();
                return nullptr;
            }
        }
        s->Play();
        return s;
    } catch (...) {
        penalise();
        return nullptr;
    }
}

void waitWhilePlaying(const std::shared_ptr<Sound>& s) {
    if (!s) return;
    try {
        while (s->IsPlaying()) {
            if (IsMainThread()) serveEvents(10, QEventLoop::ExcludeUserInputEvents);
            else sleepMs(10);
        }
    } catch (...) {
        penalise();
    }
}

}  // namespace

namespace Fncts {

void PlayT(const std::shared_ptr<Sound>& Son, bool Attendre) {
    {
        std::lock_guard<std::mutex> lock(burstMutex);
        const double elapsed = static_cast<double>(ticks() - TpDerTicks);
        const auto steps = static_cast<std::int64_t>(std::max(0.0, std::floor(elapsed / kDecayStep)));
        iNbrSon = std::max<std::int64_t>(0, iNbrSon - steps);
        if (iNbrSon >= kBurstLimit) return;
        TpDerTicks = ticks();
        ++iNbrSon;
    }
    if (!Son) return;

    if (IsMainThread()) {
        auto playing = start(Son);
        if (Attendre) waitWhilePlaying(playing);
        return;
    }

    // Sounds are only started on the main thread.
    struct Handoff {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        std::shared_ptr<Sound> playing;
    };
    auto handoff = std::make_shared<Handoff>();
    PostToMainThread([handoff, Son] {
        auto s = start(Son);
        std::lock_guard<std::mutex> lock(handoff->m);
        handoff->playing = s;
        handoff->done = true;
        handoff->cv.notify_all();
    });
    if (!Attendre) return;
    std::shared_ptr<Sound> playing;
    {
        std::unique_lock<std::mutex> lock(handoff->m);
        Thread::StateScope waiting(Thread::ThreadStates::Waiting);
        if (!handoff->cv.wait_for(lock, kStartTimeout, [&] { return handoff->done; })) return;
        playing = handoff->playing;
    }
    waitWhilePlaying(playing);
}

void BeepNbT(int NbBip) {
    const auto alert = [] {
        if (alertOverride) alertOverride();
        else System::Beep();
    };
    if (NbBip >= 1) alert();
    for (int i = 2; i <= NbBip; ++i) {
        Pause(kBeepGap, false);
        alert();
    }
}

void Pause(std::uint16_t NbTicks, bool DoEvts) {
    const std::int64_t start = System::Ticks();
    const std::int64_t end = start + NbTicks;
    if (DoEvts) MessageBox(QStringLiteral("Error ! Please contact the authors, Fncts - Pause should no longer use App.DoEvents !"));
    const bool main = IsMainThread();
    for (std::int64_t now = start; now < end; now = System::Ticks()) {
        // Wake close to the next tick change; never sooner than 1 ms.
        const int ms = std::max(1, static_cast<int>((end - now) * 1000 / 60));
        if (main) serveEvents(ms, DoEvts ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
        else sleepMs(ms);
    }
}

void SetPlayTClockForTests(std::function<std::int64_t()> t) {
    std::lock_guard<std::mutex> lock(burstMutex);
    clockOverride = std::move(t);
}

void ResetPlayTForTests() {
    std::lock_guard<std::mutex> lock(burstMutex);
    iNbrSon = 0;
    TpDerTicks = 0;
}

void SetAlertForTests(std::function<void()> alert) { alertOverride = std::move(alert); }

}  // namespace Fncts
