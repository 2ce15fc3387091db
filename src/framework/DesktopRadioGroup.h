#pragma once

#include "framework/DesktopUIControl.h"
#include "core/Event.h"

#include <QWidget>
#include <vector>

class QButtonGroup;
class QRadioButton;

// Radio buttons stacked vertically, one per line of the item text. SelectionChanged is raised
// when the selected item changes, by the user or the program.
class DesktopRadioGroup : public QWidget, public DesktopUIControl {
public:
    explicit DesktopRadioGroup(QWidget* parent = nullptr);

    // Items from one text, one caption per line; the selected index is kept when it still exists.
    void SetInitialValue(const QString& items);
    int Count() const { return static_cast<int>(buttons_.size()); }
    QString CaptionAt(int i) const;
    int SelectedIndex() const;
    void SetSelectedIndex(int i);

    Event<void()> SelectionChanged;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void FitCaption() override;

private:
    QButtonGroup* group_;
    std::vector<QRadioButton*> buttons_;
    int selected_ = -1;
};
