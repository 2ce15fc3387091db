#pragma once

#include <array>
#include <cstdint>
#include <utility>

// The program's own files in its data folder, which every walk, count and copy leaves out: the key
// of move records, the mark a run leaves there while it is under way and that of the last run
// that finished (TemporaryName::KeyName, RunMarkName, FinishedRunMarkName). Each is known by the
// device and inode it has there, so a user's file that merely bears one of these names is an
// ordinary item wherever it lies, the data folder of another account or computer included.
class OwnFiles {
public:
    using Identity = std::pair<std::uint64_t, std::uint64_t>;

    // As they lie in the data folder now; the marks are not known while the folder is not named.
    static OwnFiles Now();

    // The item of that device and inode is one of them.
    bool Holds(std::uint64_t device, std::uint64_t inode) const;
    // A listing's entry may be one of them: its device matches and so does the inode the listing
    // gave or, where a file system lists another inode than it stats, its name. Holds decides.
    bool MayBe(std::uint64_t device, std::uint64_t listedInode, const char* name) const;

private:
    // In the order of Names() in OwnFiles.cpp; {0, 0} for one that is not there.
    std::array<Identity, 3> files_{};
};
