#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

// Lets the user choose a folder. ShowModal returns its native path, or "" (Nil) when cancelled.
class SelectFolderDialog {
public:
    // Tests: answers in place of the user ("" = cancel). An empty function shows dialogs again.
    using Responder = std::function<QString(const SelectFolderDialog&)>;
    static void SetTestResponder(Responder r);
    // Whether a path typed in the dialog is a folder, asked where a disk that does not answer cannot
    // hold the window; no value when its disk has not answered. Unset: asked here.
    using FolderCheck = std::function<std::optional<bool>(const QString& path)>;
    static void SetFolderCheck(FolderCheck check);
    // Whether the disks of the folders the dialog has shown (and of those mounted in them) have all
    // answered: a dialog whose listing may wait on one that has not is kept until it has. Unset: yes.
    using ListedCheck = std::function<bool(const QStringList& folders)>;
    static void SetListedCheck(ListedCheck check);

    QString Title() const { return title_; }
    void SetTitle(const QString& t) { title_ = t; }
    QString PromptText() const { return prompt_; }
    void SetPromptText(const QString& t) { prompt_ = t; }
    QString InitialFolder() const { return initial_; }
    void SetInitialFolder(const QString& path) { initial_ = path; }

    // Shown over `parent`'s window, centred on it (none: over the first visible window).
    QString ShowModal(QWidget* parent = nullptr);
    // The parent the dialog was shown over (tests: read in the responder).
    QWidget* Parent() const { return parent_; }

private:
    QString title_, prompt_, initial_;
    QWidget* parent_ = nullptr;
};
