#pragma once

#include <string>
#include <sys/stat.h>
#include <vector>

// Small POSIX file-system helpers for the benchmark. None follows a symbolic link; failures throw
// std::runtime_error naming the call and the path.

struct DirEntry {
    std::string name;
    struct stat st;
};

[[noreturn]] void FailErrno(const std::string& what, const std::string& path);

// The folder's entries (lstat), sorted by name bytes; an unreadable folder is an error, never empty.
std::vector<DirEntry> ListDir(const std::string& dir);

void MakeDir(const std::string& path, mode_t mode = 0755);
// Writes back everything the file system holding `path` has in memory, waiting for it: what one run left
// unwritten is not charged to the next (a run that syncs its own small file would otherwise wait for it all).
void FlushFileSystem(const std::string& path);

void SetTimes(const std::string& path, const struct timespec& mtime);

// Removes a file, link or whole folder; an absent path is fine.
void RemoveTree(const std::string& path);

// Re-creates `from` at `to` with folders of the same modes and dates and files hard-linked, so a copy of a
// large tree costs no data; replace a file in the copy by unlink + create, never by writing into it.
void CloneLinked(const std::string& from, const std::string& to);
