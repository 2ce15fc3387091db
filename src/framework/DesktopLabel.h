#pragma once

#include "framework/DesktopUIControl.h"
#include "core/Event.h"
#include "framework/OpeningControl.h"

#include <QColor>
#include <QLabel>

// A static text, shown literally ("&" included). Alignment codes: 0 default (left), 1 left,
// 2 centre, 3 right. A label can be member of a control set and cloned at run time.
class DesktopLabel : public QLabel, public DesktopUIControl, public OpeningControl {
public:
    explicit DesktopLabel(QWidget* parent = nullptr);

    QString Text() const { return text(); }
    void SetText(const QString& t) {
        setText(t);
        FitCaption();
    }
    bool Multiline() const { return wordWrap(); }
    void SetMultiline(bool v);
    bool Selectable() const { return selectable_; }
    void SetSelectable(bool v);
    int TextAlignment() const { return alignment_; }
    void SetTextAlignment(int a);
    QColor TextColor() const { return textColor_; }
    void SetTextColor(const QColor& c);
    QString FontName() const { return fontName_; }
    void SetFontName(const QString& n);
    double FontSize() const { return fontSize_; }
    void SetFontSize(double s);
    bool Bold() const { return font().bold(); }
    void SetBold(bool b);
    bool Underline() const { return font().underline(); }
    void SetUnderline(bool u);

    // A new member of this label's control set: same window, settings and handlers, the given
    // index. When this label has already opened, the clone raises Opening before it is returned.
    DesktopLabel* Clone(int index);

    Event<void()> MouseEnter;
    Event<void()> MouseExit;
    // True claims the click so that MouseUp follows.
    Event<bool(int x, int y)> MouseDown;
    Event<void(int x, int y)> MouseUp;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void FitCaption() override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void ApplyAlignment();
    void ApplyFont();
    int alignment_ = 0;
    bool selectable_ = false;
    bool mouseClaimed_ = false;
    QColor textColor_;
    QString fontName_ = QStringLiteral("System");
    double fontSize_ = 0;
};
