#pragma once

#include "core/DateTime.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

struct ItemState;

// A file-system item named by its absolute path; Nil when default-constructed.
// The path text is lossless (core/NativeName.h): the bytes on disk are ToNative(NativePath()).
// Kind tests and dates never follow a symbolic link; only the resolve flag of the
// constructors and of Child/ChildAt does. Every member but IsNil raises NilObjectException
// on Nil; failures raise IOException carrying the errno.
class FolderItem {
public:
    enum class PathModes { Native, URL };

    // Prefix of every item a copy writes before it takes its final name (core/TemporaryName.h);
    // every listing leaves them out.
    static constexpr const char* TemporaryMarker = ".~velutra-tmp~";
    // Folder nesting every walk goes through before it gives up: the synchronisation itself,
    // copies, moves and removals share this one limit, so whatever the walk reaches can be
    // copied and deleted.
    static constexpr int MaximumDepth = 1000;

    FolderItem() = default;
    // A native path (a relative one is taken from the current folder) or a "file://" URL text.
    // With resolve, a symbolic link is replaced by its real target when it has one.
    // A URL that is not a local file URL gives Nil.
    explicit FolderItem(const QString& path, PathModes mode = PathModes::Native, bool resolve = false);
    static FolderItem FromNativeBytes(const QByteArray& path, bool resolve = false);

    // Files named "*.lnk" count as aliases while this is on (a preference).
    static void SetLnkFilesAreAliases(bool on);
    static bool LnkFilesAreAliases();

    bool IsNil() const { return path_.isEmpty(); }
    explicit operator bool() const { return !IsNil(); }

    QString Name() const;
    // Renames within the folder; never replaces an existing item (EEXIST), case-only changes included.
    void SetName(const QString& name);

    bool Exists() const;       // a dangling link exists
    bool IsFolder() const;     // a real folder, never a link to one
    bool IsAlias() const;      // a symbolic link (or a .lnk file, see above)
    bool Visible() const;      // the name does not begin with "."
    bool IsReadable() const;
    QString Extension() const; // text after the last "." of the name, without it

    // Nil at a volume root ("/" or a mount point).
    FolderItem Parent() const;
    // Reads the listing once and keeps it with this item, so ChildAt(0 … Count-1) costs one read.
    // A folder that cannot be listed raises; a file or a link has no children.
    int Count() const;
    FolderItem ChildAt(int index, bool resolve = false) const;
    FolderItem Child(const QString& name, bool resolve = false) const;

    QString NativePath() const;
    const QByteArray& NativeBytes() const;
    QString ShellPath() const;  // POSIX single-quoted: for display and the clipboard only
    QString URLPath() const;    // file:// with percent-encoded bytes; a folder ends with "/"

    DateTime ModificationDateTime() const;
    void SetModificationDateTime(const DateTime& date);
    int Permissions() const;  // mode bits, e.g. 0700
    void SetPermissions(int mode);

    void CreateFolder() const;
    // A file, a link or an empty folder; a link is removed, never its target.
    void Remove() const;
    // Into folder under the same name, never replacing; across file systems a copy, then the
    // source is deleted once the copy is complete. The item keeps naming the former place.
    void MoveTo(const FolderItem& folder) const;
    // A copy into folder under the item's name, keeping modes, dates and links, made under a
    // temporary name and renamed only when complete; a failed copy leaves nothing behind.
    // Permissions the target's file system cannot hold are left as it makes them; access lists
    // it cannot hold narrow the copy's group to what the list's own group entry allowed.
    // shouldStop is asked between pieces of work; when it answers true the copy ends with ECANCELED.
    void CopyTo(const FolderItem& folder) const;
    void CopyTo(const FolderItem& folder, const std::function<bool()>& shouldStop) const;
    // A copy made straight at target, a free path (a temporary name the caller places itself);
    // a failed or stopped copy leaves nothing there. expected: the item the copy may read (its
    // device and inode); another one found at the item's path fails the copy with EAGAIN.
    void CopyAs(const FolderItem& target, const std::function<bool()>& shouldStop,
                const ItemState* expected = nullptr) const;
    // The same into the open folder folderFd, under the free name `name`: the copy lands in that
    // very folder, whatever its path leads to meanwhile.
    void CopyInto(int folderFd, const QByteArray& name, const std::function<bool()>& shouldStop,
                  const ItemState* expected = nullptr) const;
    // Tests pause a copy in progress: step runs wherever the copy asks shouldStop. Set it while
    // no copy runs; an empty function removes it.
    static void SetCopyStepForTests(std::function<void()> step);
    // Tests stand for a file system that refuses permissions: with err not 0, setting a copy's
    // permissions fails with err, as such a file system answers; 0 gives the system's answer back.
    static void RefuseCopyModesForTests(int err);
    // The same for a file system that keeps modes but no access lists: setting a copy's list fails with err.
    static void RefuseCopyAccessListsForTests(int err);

    // Opens the item in the desktop's default application (a folder in the file manager).
    // Defined by the windows framework (framework/FolderItemOpen.cpp): it asks the desktop session.
    void Open(bool activate = false) const;

    bool operator==(const FolderItem& other) const { return path_ == other.path_; }

private:
    void RequireValue() const;
    QByteArray NameBytes() const;
    QByteArray ParentBytes() const;
    FolderItem ChildFromBytes(const QByteArray& name, bool resolve) const;
    std::shared_ptr<const std::vector<QByteArray>> ReadListing() const;

    QByteArray path_;
    mutable std::shared_ptr<const std::vector<QByteArray>> listing_;
};
