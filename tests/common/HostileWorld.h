#pragma once

#include "core/FolderItem.h"
#include "core/RenameNoReplace.h"
#include "core/TemporaryName.h"

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// A process of this machine that has ended.
inline pid_t deadPid() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// A temporary name as a process of this machine that has since ended made it.
inline std::string leftoverName() {
    const std::string made = TemporaryName::Make().toStdString();
    const std::size_t idStart = std::strlen(FolderItem::TemporaryMarker) + 17;  // after "<machine><boot>-"
    const std::size_t idEnd = made.find('-', idStart);
    return made.substr(0, idStart) + std::to_string(deadPid()) + made.substr(idEnd);
}

// While it lives, renames meet a file system that refuses the no-replace flag and/or hard links.
struct RenameRefusals {
    RenameRefusals(bool flag, bool links) { SetRenameRefusalsForTests(flag, links); }
    ~RenameRefusals() { SetRenameRefusalsForTests(false, false); }
    RenameRefusals(const RenameRefusals&) = delete;
    RenameRefusals& operator=(const RenameRefusals&) = delete;
};

// Removes everything `name` in `dir` holds, as FAT through FUSE does to a folder it renames.
inline void EmptyRenamedFolder(int dir, const char* name) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path base =
        dir == AT_FDCWD ? fs::current_path(ec) : fs::read_symlink("/proc/self/fd/" + std::to_string(dir), ec);
    std::vector<fs::path> items;
    for (auto it = fs::directory_iterator(base / name, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        items.push_back(it->path());
    for (const fs::path& item : items) fs::remove_all(item, ec);
}

// While it lives, a folder renamed as a whole loses everything it held; folders must then be
// renamed item by item.
struct FolderRenamesLoseContents {
    FolderRenamesLoseContents() { SetFolderRenameStepForTests(EmptyRenamedFolder); }
    ~FolderRenamesLoseContents() { SetFolderRenameStepForTests({}); }
    FolderRenamesLoseContents(const FolderRenamesLoseContents&) = delete;
    FolderRenamesLoseContents& operator=(const FolderRenamesLoseContents&) = delete;
};

}  // namespace testsupport
