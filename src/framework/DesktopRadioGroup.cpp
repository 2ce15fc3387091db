/*
 * Builds one radio button per caption and mirrors the checked one in selected_. Clicks and
 * SetSelectedIndex both reach the button group's toggle signal, whose handler updates selected_
 * and raises SelectionChanged. SetInitialValue replaces the buttons and restores the index without
 * raising the event.
 */
#include "framework/DesktopRadioGroup.h"

#include "framework/DesktopWindow.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

DesktopRadioGroup::DesktopRadioGroup(QWidget* parent)
    : QWidget(DesktopWindow::ControlContainer(parent)), DesktopUIControl(this), group_(new QButtonGroup(this)) {
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    connect(group_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // A change toggles two buttons, the old one off and the new one on; only the second
        // counts.
        if (!checked || id == selected_) return;
        // Stored before the event, so a handler reading SelectedIndex gets the new index.
        selected_ = id;
        SelectionChanged();
    });
}

void DesktopRadioGroup::SetInitialValue(const QString& items) {
    const int keep = selected_;
    for (QRadioButton* b : buttons_) {
        group_->removeButton(b);
        delete b;
    }
    buttons_.clear();
    selected_ = -1;
    const QStringList captions = SplitRows(items);
    for (int i = 0; i < captions.size(); ++i) {
        auto* b = new QRadioButton(captions[i], this);
        layout()->addWidget(b);
        // The id is the button's position in buttons_, which lets the toggle handler use it as the
        // selected index.
        group_->addButton(b, i);
        buttons_.push_back(b);
    }
    // New rows keep the group's place in the window's keyboard order, not the end of it: they
    // follow the stop before the group (the toolkit links only widgets that take the focus).
    QWidget* previous = previousInFocusChain();
    while (previous && previous != window() && previous->focusPolicy() == Qt::NoFocus)
        previous = previous->previousInFocusChain();
    if (previous && previous != window()) {
        for (QRadioButton* b : buttons_) {
            QWidget::setTabOrder(previous, b);
            previous = b;
        }
    }
    FitCaption();
    // An index that no longer exists is dropped silently: keeping 2 with only two captions leaves
    // -1.
    if (keep >= 0 && keep < Count()) {
        const QSignalBlocker block(group_);
        buttons_[static_cast<size_t>(keep)]->setChecked(true);
        // Set by hand because the blocked group does not run the toggle handler.
        selected_ = keep;
    }
}

QString DesktopRadioGroup::CaptionAt(int i) const {
    return i >= 0 && i < Count() ? buttons_[static_cast<size_t>(i)]->text() : QString();
}

int DesktopRadioGroup::SelectedIndex() const { return selected_; }

void DesktopRadioGroup::SetSelectedIndex(int i) {
    // Out of range is ignored, so -1 does not clear the selection.
    if (i < 0 || i >= Count()) return;
    buttons_[static_cast<size_t>(i)]->setChecked(true);
}

void DesktopRadioGroup::FitCaption() {
    // The width left for text once the round indicator and its gap are taken off; it depends on
    // width(), hence the call on each resize.
    const int room = width() - style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, this) -
                     style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, this);
    for (QRadioButton* b : buttons_) FitCaptionFont(b, {b->text()}, room);
}

void DesktopRadioGroup::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    FitCaption();
}
