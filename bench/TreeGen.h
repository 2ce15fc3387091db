#pragma once

#include <cstdint>
#include <string>

// What a scenario's source tree holds. Everything generated from it is a function of the seed.
struct TreeShape {
    std::string name;  // "many-small", "big-files", "many-200k" or "one-folder"
    int files = 0;
    int folders = 0;
    int bigFiles = 0;
    uint64_t seed = 0;
    uint64_t smallMin = 1 << 10, smallMax = 16 << 10;
    uint64_t bigMin = uint64_t(20) << 20, bigMax = uint64_t(50) << 20;

    // The named scenario at its standard size, or with `files` files when files > 0; false for an unknown name.
    static bool ForScenario(const std::string& name, int files, TreeShape& shape);
};

struct TreeStats {
    long files = 0;
    long folders = 0;
    uint64_t bytes = 0;
};

struct MutationStats {
    long rewritten = 0;
    long deleted = 0;
    long added = 0;
};

// Writes seeded trees: three levels of folders with a fan-out, names with spaces and accents, random file
// contents, and fixed modes and modification dates, so two generations compare equal byte for byte.
class TreeGen {
public:
    explicit TreeGen(TreeShape shape) : shape_(std::move(shape)) {}

    // Creates root (which must not exist) and the whole tree in it.
    TreeStats Generate(const std::string& root) const;

    // "Change 1%": rewrites 1% of the files with new contents and a newer date, deletes 0.1% and adds 0.1%.
    // Files are replaced by unlink + create, so a hard-linked clone can be mutated without touching its origin.
    MutationStats Mutate(const std::string& root) const;

private:
    TreeShape shape_;
};
