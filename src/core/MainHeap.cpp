#include "core/MainHeap.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace MainHeap {

#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 33) && defined(MADV_HUGEPAGE)

namespace {

// Enough for the windows' heap and their drawing surfaces at a launch.
constexpr std::size_t kStep = std::size_t(8) << 20;
// Blocks up to this size come from the heap. The allocator's own rule moves its threshold up to
// 32 MiB as it sees large blocks freed; a fixed one (the rule stops once any threshold is set)
// keeps the windows' surfaces in the heap and leaves the largest lists mapped apart.
constexpr int kMappedFrom = 4 << 20;
// The heap's free end is given back to the system only beyond this, so the step stays whole.
constexpr int kKeptFree = 2 * int(kStep);
// The allocator's usual pad, put back once the step is taken: the threads' own heaps grow by it,
// and a larger one would make each of them take a large page from its first block.
constexpr int kUsualPad = 128 << 10;

// What the file holds, or 0 where it cannot be read.
std::size_t readSystemFile(const char* path, char* text, std::size_t size) {
    std::FILE* f = std::fopen(path, "re");
    if (!f) return 0;
    const std::size_t n = std::fread(text, 1, size - 1, f);
    std::fclose(f);
    text[n] = '\0';
    return n;
}

struct LargePages {
    std::uintptr_t size = 0;  // 0: processes get none
    // Whether a mapping must ask for them. Asking also lets a fault wait while the system compacts
    // memory to find one; where every mapping may have them unasked, a fault that finds none free
    // takes small pages at once.
    bool ask = true;
};

LargePages largePages() {
    LargePages pages;
    char text[128];
    if (readSystemFile("/sys/kernel/mm/transparent_hugepage/enabled", text, sizeof text) == 0) return pages;
    if (std::strstr(text, "[never]")) return pages;
    pages.ask = std::strstr(text, "[always]") == nullptr;
    if (readSystemFile("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size", text, sizeof text) == 0) return pages;
    const unsigned long long size = std::strtoull(text, nullptr, 10);
    // A power of two well above the page, and small enough to set a few aside.
    if (size >= 65536 && size <= kStep / 2 && (size & (size - 1)) == 0) pages.size = std::uintptr_t(size);
    return pages;
}

// The block that moves the heap's free end to a large-page boundary: kept for the whole process.
void* g_filler = nullptr;

}  // namespace

void SetAside() {
    if (g_filler) return;
    const LargePages pages = largePages();
    const std::uintptr_t large = pages.size;
    if (large == 0) return;
    if (mallopt(M_MMAP_THRESHOLD, kMappedFrom) == 0 || mallopt(M_TRIM_THRESHOLD, kKeptFree) == 0 ||
        mallopt(M_TOP_PAD, int(kStep)) == 0)
        return;
    struct UsualPad {
        ~UsualPad() { mallopt(M_TOP_PAD, kUsualPad); }
    } usualPad;

    // The heap's free end (its top block) runs up to the program break.
    const auto brk = reinterpret_cast<std::uintptr_t>(::sbrk(0));
    const struct mallinfo2 info = mallinfo2();
    if (brk == std::uintptr_t(-1) || info.keepcost == 0 || info.keepcost > brk) return;
    const std::uintptr_t top = brk - info.keepcost;
    // A block reaching past the break makes the heap grow by the pad; the next block then begins on
    // a boundary, past the pages already used. The free end's header stays just below it: a large
    // page touched before it is marked is made of small ones for good.
    const std::uintptr_t boundary = (brk + std::uintptr_t(::getpagesize()) + large - 1) & ~(large - 1);
    const std::uintptr_t header = 2 * sizeof(std::size_t);
    void* filler = std::malloc(boundary - top - 2 * header);
    if (!filler) return;
    const auto end = reinterpret_cast<std::uintptr_t>(::sbrk(0));
    if (reinterpret_cast<std::uintptr_t>(filler) != top + header || end < boundary + large) {
        // Taken from elsewhere, or the heap could not grow in one piece: nothing to mark.
        std::free(filler);
        return;
    }
    g_filler = filler;
    if (pages.ask) ::madvise(reinterpret_cast<void*>(boundary), (end & ~(large - 1)) - boundary, MADV_HUGEPAGE);
}

#else

void SetAside() {}

#endif

}  // namespace MainHeap
