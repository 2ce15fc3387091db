#include <gtest/gtest.h>

#include "core/MainHeap.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

[[maybe_unused]] std::string ReadAll(const char* path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The system's count of large pages it could not find for a fault (it then uses small ones).
[[maybe_unused]] long long LargePageFallbacks() {
    std::ifstream vmstat("/proc/vmstat");
    std::string name;
    long long value = 0;
    while (vmstat >> name >> value)
        if (name == "thp_fault_fallback") return value;
    return 0;
}

struct Mapping {
    std::uintptr_t from = 0, to = 0;
    int largePageEligible = -1;  // -1: the system does not say
};

// The mapping holding address.
[[maybe_unused]] Mapping MappingOf(const void* address) {
    std::ifstream smaps("/proc/self/smaps");
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::string line;
    Mapping found;
    bool inside = false;
    while (std::getline(smaps, line)) {
        unsigned long long from = 0, to = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> from >> dash >> to && dash == '-' && line.find(':') > line.find(' ')) {
            if (inside) break;
            inside = at >= from && at < to;
            if (inside) found = Mapping{std::uintptr_t(from), std::uintptr_t(to), -1};
        } else if (inside && line.rfind("THPeligible:", 0) == 0) {
            found.largePageEligible = std::atoi(line.c_str() + 12);
        }
    }
    return found;
}

}  // namespace

// After the set-aside, a block taken from the heap's free end lies where large pages may back it,
// and the first use of its large page takes the whole of it at once (a page touched before the heap
// was marked would have made it of small pages for good).
TEST(MainHeap, NewBlocksLieWhereLargePagesBackThem) {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "another allocator";
#else
    const std::string enabled = ReadAll("/sys/kernel/mm/transparent_hugepage/enabled");
    if (enabled.empty() || enabled.find("[never]") != std::string::npos) GTEST_SKIP() << "no large pages here";
    const std::uintptr_t large =
        std::strtoull(ReadAll("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size").c_str(), nullptr, 10);
    ASSERT_GT(large, 0u);
    const long long fallbacksBefore = LargePageFallbacks();
    MainHeap::SetAside();
    MainHeap::SetAside();  // once is enough; a second call changes nothing
    // Larger than any freed block the process may hold, smaller than a large page.
    auto* block = static_cast<unsigned char*>(std::malloc(std::size_t(1) << 20));
    ASSERT_NE(block, nullptr);
    block[0] = 1;
    const std::uintptr_t page = reinterpret_cast<std::uintptr_t>(block) & ~(large - 1);
    const Mapping mapping = MappingOf(block);
    std::vector<unsigned char> resident(large / std::uintptr_t(::getpagesize()));
    const int asked = ::mincore(reinterpret_cast<void*>(page), large, resident.data());
    std::free(block);

    EXPECT_LE(mapping.from, page);
    EXPECT_GE(mapping.to, page + large);
    if (mapping.largePageEligible >= 0) {
        EXPECT_EQ(mapping.largePageEligible, 1);
    }
    ASSERT_EQ(asked, 0);
    if (LargePageFallbacks() != fallbacksBefore) GTEST_SKIP() << "the system had no large page free";
    const auto inMemory = std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; });
    EXPECT_EQ(std::size_t(inMemory), resident.size());
#endif
}
