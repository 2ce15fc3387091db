#pragma once

#include "system/Volumes.h"

#include <QString>
#include <vector>

// The volumes of the live mount table, as path texts and the disks' memory look them up.
namespace Fncts {

// The listed volumes now, read again only when the mount table has changed.
std::vector<Volume> CurrentVolumes();
// The listed volume whose mount point holds the path most closely; among volumes
// stacked on one point the later (topmost) one. Nil when none does.
const Volume* HoldingVolume(const std::vector<Volume>& volumes, const QString& canonicalPath);

}  // namespace Fncts
