#pragma once

#include <QByteArray>

#include <vector>

// Every name in the open folder `dir` but "." and "..", in the order the file system lists them:
// read from the file system itself, never from the system's cache of names already looked up.
// Returns 0 or the errno that kept the listing from being read whole.
int ReadFolderNames(int dir, std::vector<QByteArray>& names);
