// What a person sees of each window on an ordinary desktop: captions that fit, readable colours
// in a dark palette, screenshots for a look by eye.
#include "AppTestSupport.h"

#include "common/TestSupport.h"
#include "config/WinMain.h"
#include "config/WinNomConfig.h"
#include "config/WinRegl.h"
#include "fileops/WinAttFinCopy.h"
#include "framework/DesktopWindow.h"
#include "framework/LocalizedStrings.h"
#include "log/WinLog.h"
#include "texts/Localisation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

namespace {

struct NamedWindow {
    const char* name;
    DesktopWindow* window;
};

// The windows a new user meets; the wait window is made for the occasion.
std::vector<NamedWindow> Windows(std::unique_ptr<WinAttFinCopy>& wait) {
    if (!wait) wait = std::make_unique<WinAttFinCopy>();
    return {{"main", WinMain()}, {"settings", WinRegl()}, {"name", WinNomConfig()}, {"log", WinLog()},
            {"wait", wait.get()}};
}

// The same text in each shipped language, when it is one of the program's texts (or a line of one).
QStringList Variants(const QString& shown) {
    QStringList out{shown};
    for (const Localisation::Text& t : Localisation::AllTexts()) {
        const QStringList lines = t.frenchDefault.split(u'\n');
        const qsizetype line = lines.indexOf(shown);
        if (line < 0) continue;
        for (const char* language : {"fr", "en"}) {
            const QStringList translated = t.accessor(QString::fromLatin1(language)).split(u'\n');
            if (line < translated.size()) out.append(translated.at(line));
        }
    }
    return out;
}

// Why a text does not fit its control, or empty when it does.
QString Misfit(const QWidget* w, const QString& text) {
    const QFontMetrics fm(w->font());
    const QStyle* st = w->style();
    QStringList lines = text.split(u'\n');
    int widest = 0;
    for (const QString& l : lines) widest = std::max(widest, fm.horizontalAdvance(l));
    int room = w->width();
    int height = static_cast<int>(lines.size()) * fm.lineSpacing();
    int roomHeight = w->height();
    if (qobject_cast<const QCheckBox*>(w)) {
        room -= st->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w) +
                st->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, w);
    } else if (qobject_cast<const QRadioButton*>(w)) {
        room -= st->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, w) +
                st->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, w);
    } else if (qobject_cast<const QPushButton*>(w) || qobject_cast<const QToolButton*>(w)) {
        room -= 2 * st->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w) + 4;
    } else if (const auto* box = qobject_cast<const QGroupBox*>(w)) {
        room -= 16;
        roomHeight = height;  // the title sits in the frame's top edge
        Q_UNUSED(box);
    } else if (const auto* label = qobject_cast<const QLabel*>(w)) {
        room = label->contentsRect().width();
        roomHeight = label->contentsRect().height();
        if (label->wordWrap()) {
            height = fm.boundingRect(QRect(0, 0, room, 100000), Qt::TextWordWrap, text).height();
            widest = 0;
        }
    }
    if (widest > room) return QStringLiteral("%1 px wide in %2").arg(widest).arg(room);
    if (height > roomHeight) return QStringLiteral("%1 px high in %2").arg(height).arg(roomHeight);
    return QString();
}

QString TextOf(const QWidget* w) {
    if (const auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
    if (const auto* l = qobject_cast<const QLabel*>(w)) return l->text();
    if (const auto* g = qobject_cast<const QGroupBox*>(w)) return g->title();
    return QString();
}

class WindowLook : public ::testing::Test {
protected:
    void SetUp() override { LocalizedStrings::SetResourcesFolderOverride(testsupport::sourceResources()); }
    void TearDown() override {
        QApplication::setFont(savedFont);
        LocalizedStrings::SetResourcesFolderOverride(QString());
    }
    QFont savedFont = QApplication::font();
    std::unique_ptr<WinAttFinCopy> wait;
};

}  // namespace

// At a desktop font of 11 points every designed caption, in every shipped language, fits the
// rectangle of its control: the layout keeps its designed sizes whatever the desktop's font.
TEST_F(WindowLook, EveryCaptionFitsItsRectangleAtAnElevenPointDesktopFont) {
    QFont desktop = QApplication::font();
    desktop.setPointSize(11);
    QApplication::setFont(desktop);
    for (const NamedWindow& nw : Windows(wait)) {
        // Laid-out parts (the rows of a radio group) take their places as when shown.
        for (QWidget* w : nw.window->Content()->findChildren<QWidget*>())
            if (w->layout()) w->layout()->activate();
        int measured = 0;
        for (QWidget* w : nw.window->Content()->findChildren<QWidget*>()) {
            const QString shown = TextOf(w);
            if (shown.isEmpty() || w->objectName().startsWith(QLatin1String("StTextDoss"))) continue;
            for (const QString& text : Variants(shown)) {
                ++measured;
                const QString why = Misfit(w, text);
                EXPECT_TRUE(why.isEmpty()) << nw.name << " " << w->objectName().toStdString() << " \""
                                           << text.toStdString() << "\": " << why.toStdString();
            }
        }
        EXPECT_GT(measured, 0) << nw.name;
    }
}
