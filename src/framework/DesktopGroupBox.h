#pragma once

#include "framework/DesktopDropTarget.h"
#include "framework/DesktopUIControl.h"

#include <QGroupBox>

// A titled frame. Controls created with a group box as parent are placed beside it in the
// window's content area at window coordinates (created after it, so they lie above it).
class DesktopGroupBox : public QGroupBox, public DesktopUIControl, public DesktopDropTarget {
public:
    explicit DesktopGroupBox(QWidget* parent = nullptr);
    QString Caption() const { return title(); }
    void SetCaption(const QString& c) {
        setTitle(c);
        FitCaption();
    }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void FitCaption() override;
};
