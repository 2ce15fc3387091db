#pragma once

#include <QString>
#include <functional>

class QWidget;

// Lets the user choose a folder. ShowModal returns its native path, or "" (Nil) when cancelled.
class SelectFolderDialog {
public:
    // Tests: answers in place of the user ("" = cancel). An empty function shows dialogs again.
    using Responder = std::function<QString(const SelectFolderDialog&)>;
    static void SetTestResponder(Responder r);

    QString Title() const { return title_; }
    void SetTitle(const QString& t) { title_ = t; }
    QString PromptText() const { return prompt_; }
    void SetPromptText(const QString& t) { prompt_ = t; }
    QString InitialFolder() const { return initial_; }
    void SetInitialFolder(const QString& path) { initial_ = path; }
    // The folder the choice is for (a side's), offered among the dialog's places.
    QString SideFolder() const { return side_; }
    void SetSideFolder(const QString& path) { side_ = path; }

    // Shown over `parent`'s window, centred on it (none: over the first visible window). The path a
    // typed text reaches, links and ".." followed as the kernel follows them; on a disk that has not
    // answered, the path the text most likely names.
    QString ShowModal(QWidget* parent = nullptr);
    // The parent the dialog was shown over (tests: read in the responder).
    QWidget* Parent() const { return parent_; }

private:
    QString title_, prompt_, initial_, side_;
    QWidget* parent_ = nullptr;
};
