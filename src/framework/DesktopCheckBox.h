#pragma once

#include "framework/DesktopDropTarget.h"
#include "framework/DesktopUIControl.h"
#include "core/Event.h"

#include <QCheckBox>

// A check box. ValueChanged follows every change of Value, the program's writes included.
class DesktopCheckBox : public QCheckBox, public DesktopUIControl, public DesktopDropTarget {
public:
    explicit DesktopCheckBox(QWidget* parent = nullptr);

    QString Caption() const { return text(); }
    void SetCaption(const QString& c) {
        setText(c);
        FitCaption();
    }
    bool Value() const { return isChecked(); }
    void SetValue(bool v) { setChecked(v); }
    // 0 unchecked, 1 checked, 2 indeterminate.
    int VisualState() const;
    void SetVisualState(int s);

    Event<void()> ValueChanged;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void FitCaption() override;
};
