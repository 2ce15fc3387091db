#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class Shell;

// The external copy command of copy methods 1 and 4: `cp -a` copying one item (file,
// folder or symbolic link, the link copied as a link) to a temporary name in the destination
// folder, which takes the item's final name only once the copy has ended well.
//
// Use (from any one thread at a time; the disk calls are made on it): Start(); for a synchronous
// shell the copy is finished when Start returns its code.
// For an asynchronous shell Start returns "" and the caller, once the shell's Completed has
// fired (or to stop the copy), calls Finish with the shell's exit code (or -1 for a stop):
// Finish stops a process still running, renames the copy into place without ever replacing
// an item, or removes every trace of a failed copy, and gives the result code.
//
// Result codes: "Realise" (done), "Err n° N" (exit code or error number; -1 for a stop),
// "Annule" (the copy could not even be started).
class CopyHelper {
public:
    // Removes a temporary copy and everything under it, never following a link; folders copied
    // read-only are opened up first so their entries can go.
    static void RemoveTemporaryTree(const QByteArray& path);
    // The same for the entry name of the open folder dirFd.
    static void RemoveTemporaryEntry(int dirFd, const QByteArray& name);
    // Removes the temporary items in the folder that processes since ended left behind
    // (core/TemporaryName.h), never an item of a running process or a user's item.
    static void RemoveStaleTemporaries(const QByteArray& folder);

    // Whether copy holds every item of source under the names the source lists, byte for byte,
    // with its kind, size, link text and date (to the step its file system keeps dates in),
    // whatever their owners and permissions; a file system mounted inside stands as its mount
    // point alone.
    static bool CopyCarried(const QByteArray& source, const QByteArray& copy);

    // The result code of a failed copy: "Err n° N".
    static QString ErrCode(int code);

    // Prefix of the temporary name (FolderItem::TemporaryMarker): every listing ignores it.
    static const QString TemporaryMarker;

    // program is the cp to run (tests substitute another one).
    explicit CopyHelper(Shell& shell, QString program = QStringLiteral("/bin/cp"));
    CopyHelper(const CopyHelper&) = delete;
    CopyHelper& operator=(const CopyHelper&) = delete;

    // The arguments copying source to exactly target (never into it), with or without the
    // extended attributes (the "no resource forks" choice).
    static QStringList Arguments(const QString& source, const QString& target, bool noResourceForks);

    QString Start(const QString& sourcePath, const QString& destinationFolder, const QString& name,
                  bool noResourceForks);
    QString Finish(int exitCode);
    // A copy whose process has ended is left as it stands, under its temporary name, for the next
    // run to clear: a run given up on writes nothing more.
    void Abandon() { inProgress_ = false; }

    // The cp it runs.
    QString Program() const { return program_; }
    // A copy has been started and not finished yet.
    bool InProgress() const { return inProgress_; }
    QString TemporaryPath() const { return temporaryPath_; }
    QString TargetPath() const { return targetPath_; }

private:
    Shell& shell_;
    QString program_;
    QString sourcePath_;
    QString temporaryPath_;
    QString targetPath_;
    bool inProgress_ = false;
};
