#include "core/RunLife.h"

#include "core/DiskCalls.h"

#include <condition_variable>
#include <exception>
#include <mutex>

namespace {

std::atomic<std::uint64_t> g_last{0};
// Runs are numbered in order and given up only once later ones cannot have begun: every run up to
// this one is given up.
std::atomic<std::uint64_t> g_givenUp{0};
std::atomic<int> g_parked{0};
thread_local std::uint64_t t_run = 0;

}  // namespace

namespace RunLife {

std::uint64_t Begin() { return ++g_last; }

void Enter(std::uint64_t run) {
    t_run = run;
    DiskCalls::Join(run);
}

std::uint64_t Mine() { return t_run; }

void GiveUp(std::uint64_t run) {
    std::uint64_t seen = g_givenUp.load();
    while (seen < run && !g_givenUp.compare_exchange_weak(seen, run)) {
    }
}

std::uint64_t LastGivenUp() { return g_givenUp.load(); }

bool GivenUp() { return t_run != 0 && t_run <= g_givenUp.load(std::memory_order_acquire); }

void HaltIfGivenUp() {
    if (!GivenUp()) return;
    if (std::uncaught_exceptions() == 0) throw Halted();
    Park();
}

void Park() {
    DiskCalls::Join(0);
    ++g_parked;
    // Never destroyed: a condition variable destroyed at the process's end would wait for its waiters.
    static auto* const never = new std::mutex;
    static auto* const nobody = new std::condition_variable;
    std::unique_lock lock(*never);
    for (;;) nobody->wait(lock);
}

int Parked() { return g_parked.load(); }

}  // namespace RunLife
