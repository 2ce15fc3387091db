#include "core/ProcessorSpread.h"

#include "core/RunLife.h"

#include <cstdint>
#include <memory>

namespace ProcessorSpread {

Departure::Departure() {
    CPU_ZERO(&allowed_);
    CPU_ZERO(&away_);
    const int here = sched_getcpu();
    if (here < 0 || sched_getaffinity(0, sizeof allowed_, &allowed_) != 0) return;
    if (!CPU_ISSET(here, &allowed_) || CPU_COUNT(&allowed_) < 2) return;
    away_ = allowed_;
    CPU_CLR(here, &away_);
    spread_ = true;
}

void Departure::Hold(pthread_t thread) {
    if (!spread_) return;
    // Leaving the creator's processor out moves the queued thread at once.
    if (pthread_setaffinity_np(thread, sizeof away_, &away_) != 0) return;
    int expected = kNone;
    // Arrived before it was held: the thread has already given itself the whole set back.
    if (!step_.compare_exchange_strong(expected, kHeld, std::memory_order_acq_rel))
        pthread_setaffinity_np(thread, sizeof allowed_, &allowed_);
}

void Departure::Arrive() {
    if (!spread_) return;
    int expected = kNone;
    if (!step_.compare_exchange_strong(expected, kArrived, std::memory_order_acq_rel))
        sched_setaffinity(0, sizeof allowed_, &allowed_);
}

namespace {

std::thread Started(std::function<void()> body, std::uint64_t run) {
    auto departure = std::make_shared<Departure>();
    std::thread thread([departure, body = std::move(body), run] {
        departure->Arrive();
        RunLife::Enter(run);
        body();
    });
    departure->Hold(thread.native_handle());
    return thread;
}

}  // namespace

std::thread Spawn(std::function<void()> body) { return Started(std::move(body), RunLife::Mine()); }

std::thread SpawnApart(std::function<void()> body) { return Started(std::move(body), 0); }

bool GiveWay() {
    // A batch thread never preempts on waking; its share of the processor is unchanged.
    sched_param none{};
    return sched_setscheduler(0, SCHED_BATCH, &none) == 0;
}

void HandOver() { sched_yield(); }

}  // namespace ProcessorSpread
