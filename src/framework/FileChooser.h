#pragma once

#include "framework/FolderListing.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <vector>

class DesktopMenuItem;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableView;
class QTimer;

// The program's own folder and save dialog, made of plain widgets over FolderListing: nothing it
// shows, completes or chooses is asked of a disk on the window's thread, and no lock is shared with
// the threads that ask, so Escape, Cancel and the Quit keys are obeyed at once whatever a disk does.
// A typed path is walked as the kernel walks it, and the folder chosen is the one it reaches.
class FileChooser : public QDialog {
    Q_OBJECT

public:
    enum class Mode { Folder, Save };
    // The words it shows, in the interface's language.
    enum class Word {
        Choose, Save, Cancel, Up, Back, NewFolder, NewFolderName, Name, Size, Modified, FolderField, NameField,
        Places, Disks, Recent, Home, OnlyFolders, NotFound, Replace, ReplaceQuestion, Unreadable, NotMade,
        // Why a disk refused, and a name or a path that cannot be taken.
        CauseNotFound, CauseDenied, CauseNotFolder, CauseReadOnly, CauseFull, CauseIO, CauseOther, BadName, NotAFolder, OneByte
    };
    struct Place {
        QString name, path;
    };
    // What the program tells it: its words ("¿%" where a value goes), the words for a disk that has
    // not answered yet and for one past its deadline (from a path on it), the mounted disks, and the
    // names in a folder where disks are mounted (all from the mount table, never from a disk).
    struct Words {
        std::function<QString(Word)> word;
        std::function<QString(const QString& path)> waiting, silent;
        std::function<std::vector<Place>()> disks;
        std::function<QStringList(const QString& folder)> mountsIn;
        std::function<std::vector<FolderListing::Mount>()> mounts;
    };
    static void SetWords(Words words);
    // How long a disk is given before it is said not to answer.
    static void SetDeadline(std::chrono::milliseconds deadline);
    // How long a chosen folder waits for its disk before it is taken as the choice that waits for it.
    static std::chrono::milliseconds ChoiceWait();

    // `side`: the folder the choice is for, offered among the places ("" for none). In save mode
    // `name` is the file name proposed.
    FileChooser(QWidget* parent, Mode mode, const QString& caption, const QString& folder, const QString& name = QString(),
                const QString& side = QString());

    // Shows it modally (application-wide); the path chosen, or "" when cancelled. The dialog is gone
    // after it, and a quit its keys asked for is carried out.
    static QString Run(FileChooser* dialog);

    QString Folder() const { return folder_; }
    QString Chosen() const { return chosen_; }
    QLineEdit* Field() const { return field_; }
    // The completion list under the field's text.
    QListWidget* Offers() const { return offers_; }
    // The folders chosen lately, latest first.
    static QStringList RecentFolders();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Entries;
    void Show(const QString& folder, bool remember = true);
    void Listed(const FolderListing::Listing& listing, int generation);
    void Confirm();
    void Reached(const FolderListing::Reached& reached, int generation);
    void Take(const QString& path);
    void TakeWaiting(int generation);
    void Complete(const QString& text);
    void Offer();
    void Say(const QString& text, bool problem);
    void Waiting(const QString& path, int generation, bool listing);
    void EnterRow(const QModelIndex& index);
    void FillPlaces();
    void NewFolder();
    void QuitKeysOn(QDialog* dialog);
    QString W(Word word) const;
    QString Cause(int error) const;
    static QStringList MountsIn(const QString& folder);

    Mode mode_;
    QString folder_, side_, chosen_, completing_, likely_, asking_, listAsking_;
    QStringList back_;
    int listGeneration_ = 0, confirmGeneration_ = 0, makeGeneration_ = 0;
    bool folderTyped_ = false;  // the text confirmed ends in "/": it names a folder, never a file
    bool listed_ = false;
    bool listingSaid_ = false;  // the status line holds the listing's words, not a confirmed text's
    bool hidden_ = false;
    Entries* entries_ = nullptr;
    QTableView* table_ = nullptr;
    QListWidget* places_ = nullptr;
    QLineEdit* field_ = nullptr;
    QLabel* where_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* accept_ = nullptr;
    QPushButton* up_ = nullptr;
    QPushButton* backButton_ = nullptr;
    QListWidget* offers_ = nullptr;  // the completion list
    QStringList completions_;
    QPointer<DesktopMenuItem> quit_;
};
