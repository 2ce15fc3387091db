#pragma once

#include "system/MountTable.h"

#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <cstdint>
#include <vector>

// A mounted volume: a real file system or a network share. A default-made Volume is
// Nil (no such volume); it never stands for an empty mount folder.
struct Volume {
    QString name;        // label, else the last component of the mount point; never empty
    QString path;        // the mount point
    dev_t device = 0;
    QString fsType;
    QString source;
    bool network = false;
    bool listed = false;  // false for a mount that is no volume (tmpfs…), found by ForPath
    QStringList options;  // mount and file-system options together

    bool IsNil() const { return path.isEmpty(); }
    bool ReadOnly() const { return options.contains(QStringLiteral("ro")); }
};

// How a file system keeps modification dates, in seconds since 1970.
struct DateKeeping {
    int step = 1;          // FAT keeps them in two-second steps
    bool limited = false;  // only dates from first to last can be held (FAT and exFAT: 1980 to 2107)
    std::int64_t first = 0, last = 0;

    // The date this file system shows for `date` once written to it. One out of its range is held
    // clamped by some drivers and shifted by 128 years by others (the year field wraps): the shifted
    // one only where `shown` (what the file system does show) is that date to within its step.
    std::int64_t Held(std::int64_t date, std::int64_t shown) const;
    // The date to write for `date`: the nearest one this file system holds as it is.
    std::int64_t Writable(std::int64_t date) const;
};

// The volume list and look-ups over the mount table (MountTable::Current()).
class Volumes {
public:
    // Real file systems and network shares, the root file system first, then in
    // mount order; a device already listed (a bind mount) is not listed again.
    static std::vector<Volume> List();
    static std::vector<Volume> List(const MountTable& table);

    // Index 0 is the start-up volume; LastDriveIndex() is the last valid index.
    static Volume DriveAt(int index);
    static int LastDriveIndex();

    // The volume of that name: exact name first, then the NFC key, then the
    // case-folded key when only one volume has it. Nil when absent.
    static Volume ByName(const QString& name);

    // The volume holding a path: the mount holding it (longest mount point, device
    // of lstat(path)), reported as the listed volume of that device when there is
    // one. A mount that is no volume (tmpfs) still gives a Volume with listed false.
    static Volume ForPath(const QString& path);
    static Volume ForDevice(dev_t device);

    // Whether a file-system type is a network share.
    static bool IsNetworkType(const QString& fsType);
    // The step in seconds of the modification dates the file system of a device keeps: 2 for
    // FAT, which stores them in two-second steps, else 1 (exFAT keeps hundredths).
    static int DateStep(dev_t device);
    static DateKeeping DatesKept(dev_t device);
    static DateKeeping DatesKept(const QString& fsType);
    // Whether the file system of a device keeps modes: FAT and exFAT show one for every item.
    static bool KeepsModes(dev_t device);
    // The date to write on that device for `date` (DateKeeping::Writable); the mount table is
    // only read for a date that some file system could not hold.
    static std::int64_t WritableDate(dev_t device, std::int64_t date);

    // The folders that take the place of a common volumes folder:
    // /media/$USER, /run/media/$USER, /media, /mnt.
    static QStringList MountParents();

    // The root file system's name when it has no label.
    static QString RootFallbackName();

    // Where file-system labels are found (/dev/disk/by-label, and the UUIDs beside it in
    // by-uuid); tests point it elsewhere.
    static void SetLabelFolder(const QString& folder);

    // What tells this disk from another of the same name: udev's UUID of its device, else the id
    // a file system derives from its own UUID (ext2/3/4, btrfs). "" where nothing tells them
    // apart (FUSE, a device without a UUID).
    static QString DiskId(const Volume& volume);
};
