#pragma once

#include "core/FolderItem.h"

// The name dot of the main window: grey while a side has no usable folder, green when the two
// folders bear the same name (normal form C, letter case ignored), yellow otherwise.
enum class NameDot { Grey, Green, Yellow };
NameDot NameDotFor(const FolderItem& source, const FolderItem& target);
