#pragma once

#include <string>
#include <vector>

// Compares everything below two folders (not the two roots' own attributes): names, kinds, modes, and for
// files sizes, modification dates to the nanosecond and contents byte for byte; link targets for links.
// Folder dates are not compared. Returns at most `limit` differences; empty means equal.
std::vector<std::string> CompareTrees(const std::string& a, const std::string& b, size_t limit = 10);
