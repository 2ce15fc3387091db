#include "core/ProcessorSpread.h"

#include <sched.h>

namespace ProcessorSpread {

int Current() { return sched_getcpu(); }

void Leave(int creatorProcessor) {
    if (creatorProcessor < 0 || sched_getcpu() != creatorProcessor) return;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    if (!CPU_ISSET(creatorProcessor, &allowed) || CPU_COUNT(&allowed) < 2) return;
    cpu_set_t elsewhere = allowed;
    CPU_CLR(creatorProcessor, &elsewhere);
    // Leaving the processor out moves the thread at once; the whole set given back keeps it
    // where it landed, free to move later.
    if (sched_setaffinity(0, sizeof elsewhere, &elsewhere) != 0) return;
    sched_setaffinity(0, sizeof allowed, &allowed);
}

}  // namespace ProcessorSpread
