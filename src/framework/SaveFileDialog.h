#pragma once

#include <QString>
#include <functional>

class QWidget;

// Asks for the name and folder of a file to write. ShowModal returns the chosen native path, or
// "" (Nil) when cancelled. Filter takes a file type's name (FileType::ToText), or Qt's name-filter
// form ("Text (*.txt)").
class SaveFileDialog {
public:
    // Tests: answers in place of the user ("" = cancel). An empty function shows dialogs again.
    using Responder = std::function<QString(const SaveFileDialog&)>;
    static void SetTestResponder(Responder r);

    QString Title() const { return title_; }
    void SetTitle(const QString& t) { title_ = t; }
    QString PromptText() const { return prompt_; }
    void SetPromptText(const QString& t) { prompt_ = t; }
    QString InitialFolder() const { return initial_; }
    void SetInitialFolder(const QString& path) { initial_ = path; }
    QString SuggestedFileName() const { return suggested_; }
    void SetSuggestedFileName(const QString& n) { suggested_ = n; }
    QString Filter() const { return filter_; }
    void SetFilter(const QString& f) { filter_ = f; }
    // What the dialog shows and filters by: a registered type's name with its patterns
    // ("Text (*.txt)"), else the filter as given.
    QString NameFilter() const;

    QString ShowModal(QWidget* parent = nullptr);

private:
    QString title_, prompt_, initial_, suggested_, filter_;
};
