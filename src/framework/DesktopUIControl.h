#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

class QWidget;

// What every control offers, mixed into each control class beside its Qt widget
// (`class DesktopButton : public QPushButton, public DesktopUIControl`).
// Geometry is in the parent's content coordinates; the name is the widget's objectName,
// so windows find their controls by name.
class DesktopUIControl {
public:
    explicit DesktopUIControl(QWidget* self);
    virtual ~DesktopUIControl();
    DesktopUIControl(const DesktopUIControl&) = delete;
    DesktopUIControl& operator=(const DesktopUIControl&) = delete;

    QWidget* Widget() const { return self_; }
    // The control a widget belongs to, or nullptr for a plain widget.
    static DesktopUIControl* FromWidget(const QWidget* w);

    QString Name() const;
    void SetName(const QString& name);
    // Position in a control set; -1 when the control is not part of one.
    int Index() const { return index_; }
    void SetIndex(int index) { index_ = index; }

    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void SetLeft(int v);
    void SetTop(int v);
    void SetWidth(int v);
    void SetHeight(int v);
    void SetBounds(int left, int top, int width, int height);

    bool LockLeft() const { return lockLeft_; }
    bool LockTop() const { return lockTop_; }
    bool LockRight() const { return lockRight_; }
    bool LockBottom() const { return lockBottom_; }
    void SetLocks(bool left, bool top, bool right, bool bottom);

    bool Visible() const;
    void SetVisible(bool v);
    bool Enabled() const;
    void SetEnabled(bool v);
    QString Tooltip() const;
    void SetTooltip(const QString& text);
    void SetFocus();

    // The font the design gives the control (family, size, weight). The font shown may be a
    // narrower cut of it, so that a caption longer than the design foresaw still fits.
    QFont DesignedFont() const { return designedFont_; }
    void SetDesignedFont(const QFont& f);

protected:
    // Shows the designed font, narrowed where needed so that every line fits room pixels;
    // target is the control itself or one of its parts.
    void FitCaptionFont(QWidget* target, const QStringList& lines, int room) const;
    // Recomputes the shown font from the caption and size; the controls that show a caption
    // call it when either changes.
    virtual void FitCaption() {}

private:
    QWidget* self_;
    QFont designedFont_;
    int index_ = -1;
    bool lockLeft_ = true, lockTop_ = true, lockRight_ = false, lockBottom_ = false;
};

// The rows of a control's initial value: split at each line end (CR LF, CR or LF), empty rows kept.
QStringList SplitRows(const QString& text);

// A new control of class T on `parent` (a window or a group box), named and placed.
template <class T>
T* NewControl(QWidget* parent, const char* name, int left, int top, int width, int height) {
    auto* c = new T(parent);
    c->SetName(QString::fromLatin1(name));
    c->SetBounds(left, top, width, height);
    return c;
}
