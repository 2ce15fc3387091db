#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <vector>

// One line of the kernel's mount table.
struct MountEntry {
    int mountId = -1;
    int parentId = -1;
    dev_t device = 0;            // major:minor of the mounted file system
    QString root;                // the folder of the file system that is mounted
    QString mountPoint;          // where it is mounted (escapes decoded)
    QString fsType;
    QString source;              // device or share (escapes decoded)
    QStringList mountOptions;    // per-mount options ("ro", "nosuid", …)
    QStringList superOptions;    // file-system options

    bool ReadOnly() const;
    bool HasOption(const QString& option) const;  // in either option list
};

// The mount table, parsed from /proc/self/mountinfo. Tests replace the live table
// for the whole process with SetOverride.
class MountTable {
public:
    MountTable() = default;

    // Parses mountinfo text; malformed lines are skipped.
    static MountTable Parse(const QByteArray& text);

    // The live table, or the override when one is set.
    static MountTable Current();
    static void SetOverride(std::optional<MountTable> table);
    // Whether a test stands in for the live table.
    static bool Overridden();
    // Changes whenever the table Current() gives may have changed (a new read or an override).
    static std::uint64_t Generation();

    const std::vector<MountEntry>& Entries() const { return entries_; }

    // The mount that holds an absolute path: the longest mount point that contains
    // the path's canonical form; among mounts stacked on that point the one whose
    // device matches the item (lstat), else the topmost. Null when none applies.
    const MountEntry* ForPath(const QString& path) const;

    // The first entry of a device, in table order.
    const MountEntry* ForDevice(dev_t device) const;

    // Decodes the octal escapes (\040 \011 \012 \134) the kernel writes in fields.
    static QString Unescape(const QByteArray& field);

private:
    std::vector<MountEntry> entries_;
};

// The canonical form of an absolute path without resolving its last component (a
// link stays the link). Missing folders are kept as written (".." and "." removed).
QString CanonicalParentPath(const QString& path);
