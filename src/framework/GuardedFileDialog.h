#pragma once

#include <QFileDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class DesktopMenuItem;

// The toolkit's own file dialog (never the desktop's, whose listing the program cannot keep off the
// window's thread), made so that a disk that does not answer never holds the window: it is handed no
// remembered folder and no side-bar place whose disk has not answered, what it lists is never looked
// at on the window's thread beyond the names the listing thread gives it, and a typed path is looked up
// only once its disk has answered. The Quit item's keys close it as cancelled and quit once it has
// ended. Built by Make, run by Run.
class GuardedFileDialog : public QFileDialog {
public:
    // Whether the disks of these paths have all answered, asked where a disk that does not answer
    // cannot hold the window. Unset: yes.
    using AnswerCheck = std::function<bool(const QStringList& paths)>;
    static void SetAnswerCheck(AnswerCheck check);
    // Whether the disks of the folders a dialog has listed (and of those mounted in them) have all
    // answered: a dialog whose listing may wait on one that has not is kept until it has. Unset: yes.
    using ListedCheck = std::function<bool(const QStringList& folders)>;
    static void SetListedCheck(ListedCheck check);
    // Says that a gesture in a dialog needed the disk of this path, which has not answered: the dialog
    // stays open. Unset: a beep.
    static void SetUnansweredSay(std::function<void(const QString& path)> say);

    // A dialog of type D built over `parent` with what the toolkit remembers of its dialogs, less the
    // places whose disks have not answered; `folder` (whose disk has answered) is where it starts.
    template <class D>
    static D* Make(QWidget* parent, const QString& caption, const QString& folder) {
        Memory memory(folder);
        return new D(parent, caption, folder);
    }
    // Shows the dialog modally (application-wide); once it has ended, `chosen` reads what it gives
    // back (only when accepted). The dialog then goes, or is kept hidden while its listing waits on a
    // disk, and a quit its keys asked for is carried out.
    static QString Run(GuardedFileDialog* dialog, const std::function<QString(GuardedFileDialog&)>& chosen);

    // Whether the disks of these paths have all answered (the check set, else yes).
    static bool Answers(const QStringList& paths);

protected:
    GuardedFileDialog(QWidget* parent, const QString& caption, const QString& folder);

    // The whole path a text of the field names, against the folder the dialog shows; "" for none, and
    // for another user's home ("~name"), which is left to the dialog.
    QString PathOf(QString typed) const;
    // The field's text as it stands.
    QString Typed() const;
    // Whether the toolkit may look up the path a text of the field names (on the window's thread, as it
    // does): by default once its disk has answered.
    virtual bool MayLookUp(const QString& path) const;
    // Says that the disk of this path has not answered (the say set, else a beep).
    static void SayUnanswered(const QString& path);
    // A folder the dialog lists (the listing model tells it of those it fetches).
    friend class ListingGuard;
    void Listing(const QString& folder);

private:
    // What the toolkit remembers of its dialogs is read when one is built and written when one goes
    // (its settings file, shared by every program of the account); the dialog looks at each place it
    // reads on the window's thread. While the object lives, the toolkit reads a copy of its own instead,
    // less the places whose disks have not answered, and what it writes goes nowhere: the account's file
    // is left as it is.
    class Memory {
    public:
        explicit Memory(const QString& start = QString());
        ~Memory();
        Memory(const Memory&) = delete;
        Memory& operator=(const Memory&) = delete;

    private:
        QString folder_;
    };
    // Deletes the dialog, or keeps it hidden while its listing may wait on a disk that has not answered.
    static void Dispose(GuardedFileDialog* dialog);
    static void Delete(GuardedFileDialog* dialog);
    // The folders the dialog has listed, and the path typed in its field.
    QStringList Listed() const;

    QStringList listed_;
    QString completed_;  // the last text completed again once its folder had come
    QPointer<DesktopMenuItem> quit_;
};
