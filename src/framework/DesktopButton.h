#pragma once

#include "framework/DesktopUIControl.h"
#include "core/Event.h"

#include <QPushButton>

// A push button. Default is pressed by Return/Enter and Cancel by Escape when the key reaches
// the window (the focused control did not take it).
class DesktopButton : public QPushButton, public DesktopUIControl {
public:
    explicit DesktopButton(QWidget* parent = nullptr);

    QString Caption() const { return text(); }
    void SetCaption(const QString& c) {
        setText(c);
        FitCaption();
    }
    bool Default() const { return default_; }
    void SetDefault(bool v);
    bool Cancel() const { return cancel_; }
    void SetCancel(bool v) { cancel_ = v; }

    Event<void()> Pressed;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void FitCaption() override;

private:
    bool default_ = false;
    bool cancel_ = false;
};
