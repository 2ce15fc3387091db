#pragma once

#include "framework/DesktopUIControl.h"
#include "core/Event.h"

#include <QWidget>
#include <functional>
#include <vector>

class QPainter;
class QToolButton;

// A row of toggle segments (each segment toggles on its own). Pressed(index) is raised by the
// user's clicks only: setting Selected from the program raises nothing.
class DesktopSegmentedButton : public QWidget, public DesktopUIControl {
public:
    // A handle on one segment.
    class Segment {
    public:
        Segment(DesktopSegmentedButton* owner, int index) : owner_(owner), index_(index) {}
        bool Selected() const;
        void SetSelected(bool v);
        QString Caption() const;
        void SetCaption(const QString& c);
        int Width() const;
        void SetWidth(int w);
        // Shows a picture instead of the caption: `draw` paints it into `box` in the `ink` a
        // caption would have, at every paint, so it follows the palette and the screen's scale.
        // The caption stays the segment's name.
        using Drawing = std::function<void(QPainter& p, const QRectF& box, const QColor& ink)>;
        void SetPicture(Drawing draw);

    private:
        QToolButton* Button() const;
        DesktopSegmentedButton* owner_;
        int index_;
    };

    explicit DesktopSegmentedButton(QWidget* parent = nullptr);

    void AddSegment(const QString& caption, int width = 0);
    int SegmentCount() const { return static_cast<int>(buttons_.size()); }
    Segment SegmentAt(int i) { return Segment(this, i); }
    // Shares the control's width among the segments.
    void ResizeSegmentsToFit();
    // Whether the segments take the focus with the Tab key (they always take a click).
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool v);

    Event<void(int segmentIndex)> Pressed;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    bool tabStop_ = true;
    void Arrange();
    std::vector<QToolButton*> buttons_;
    std::vector<int> widths_;
};
