#pragma once

#include <string>
#include <vector>

// Compares everything below two folders (not the two roots' own attributes): names, kinds, modes, and for
// files sizes, modification dates to the nanosecond and contents byte for byte; link targets for links.
// Folder dates are not compared. Returns at most `limit` differences; empty means equal.
// With allowExtra, items only in b are no difference; they are counted (a folder with all it holds as one) into
// *extras when given.
std::vector<std::string> CompareTrees(const std::string& a, const std::string& b, size_t limit = 10,
    bool allowExtra = false, long* extras = nullptr);

// A cheap fingerprint of a tree's metadata (names, kinds, modes, sizes, modification dates):
// taken before and after runs on a hard-linked clone, it shows whether a run changed the shared files.
std::string MetadataPrint(const std::string& root);
