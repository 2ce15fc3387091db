// What a person sees of each window on an ordinary desktop: captions that fit, readable colours
// in a dark palette, screenshots for a look by eye.
#include "AppTestSupport.h"

#include "batch/WinBatch.h"
#include "common/TestSupport.h"
#include "config/WinMain.h"
#include "config/WinNomConfig.h"
#include "config/WinRegl.h"
#include "dialogs/WinInfos.h"
#include "dialogs/WinPrefs.h"
#include "fileops/WinAttFinCopy.h"
#include "framework/DesktopButton.h"
#include "framework/DesktopLabel.h"
#include "framework/DesktopUIControl.h"
#include "framework/DesktopWindow.h"
#include "core/LocalizedStrings.h"
#include "log/WinLog.h"
#include "texts/Localisation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

struct NamedWindow {
    const char* name;
    DesktopWindow* window;
};

// The windows a new user meets; the wait window is made for the occasion.
std::vector<NamedWindow> Windows(std::unique_ptr<WinAttFinCopy>& wait) {
    if (!wait) wait = std::make_unique<WinAttFinCopy>();
    return {{"main", WinMain()},   {"settings", WinRegl()}, {"name", WinNomConfig()}, {"log", WinLog()},
            {"wait", wait.get()},  {"batch", WinBatch()},   {"prefs", WinPrefs()},    {"about", WinInfos()}};
}

// The modal windows made afresh for each opening are left as their buttons leave them, so the
// next opening builds them under the palette and locale of its time.
// Made here without their modal opening, they hold no interface state of their own to give back
// when they close: they give back the present one, or the application could not quit after them.
void CloseFreshWindows() {
    WinPrefs()->DrapMenuTemp = Fncts::DrapMenu;
    WinInfos()->DrapMenuTemp = Fncts::DrapMenu;
    WinPrefs()->PushButtAnnuler_Pressed();
    WinInfos()->BoutonOk_Pressed();
}

// The same text in each shipped language, when it is one of the program's texts (or a line of one).
// A marked default is never shown once its translations are there: they stand in for it.
QStringList Variants(const QString& shown) {
    QStringList out{shown};
    for (const Localisation::Text& t : Localisation::AllTexts()) {
        const QStringList lines = t.frenchDefault.split(u'\n');
        const qsizetype line = lines.indexOf(shown);
        if (line < 0) continue;
        if (shown.startsWith(QStringLiteral("‡"))) out.removeAll(shown);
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
    // The last line needs the font's whole height, descenders included, not just a line's step.
    int height = static_cast<int>(lines.size() - 1) * fm.lineSpacing() + fm.height();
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

// A dark palette as a dark desktop theme gives it.
QPalette DarkPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(45, 45, 45));
    p.setColor(QPalette::WindowText, QColor(225, 225, 225));
    p.setColor(QPalette::Base, QColor(30, 30, 30));
    p.setColor(QPalette::AlternateBase, QColor(50, 50, 50));
    p.setColor(QPalette::Text, QColor(225, 225, 225));
    p.setColor(QPalette::Button, QColor(60, 60, 60));
    p.setColor(QPalette::ButtonText, QColor(225, 225, 225));
    p.setColor(QPalette::Highlight, QColor(40, 110, 200));
    p.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
    p.setColor(QPalette::ToolTipBase, QColor(60, 60, 60));
    p.setColor(QPalette::ToolTipText, QColor(225, 225, 225));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(130, 130, 130));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(130, 130, 130));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(130, 130, 130));
    return p;
}

// Contrast ratio of two colours as the accessibility guidelines define it (1 to 21).
double Contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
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
            // A size in points would follow the desktop's font and outgrow the designed room.
            if (DesktopUIControl::FromWidget(w) || !shown.isEmpty()) {
                EXPECT_GT(w->font().pixelSize(), 0) << nw.name << " " << w->objectName().toStdString() << " in "
                                                    << w->font().pointSize() << " pt";
            }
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
    CloseFreshWindows();
}

// Every text of every window reads against what lies under it, in a light and a dark palette;
// each window is written as <window>-light.png and <window>-dark.png for a look by eye.
TEST_F(WindowLook, EveryTextReadsInLightAndDarkPalettesAndScreenshotsAreWritten) {
    const QPalette light = QApplication::palette();
    for (const auto& [scheme, palette] : {std::pair{"light", light}, std::pair{"dark", DarkPalette()}}) {
        QApplication::setPalette(palette);
        for (const NamedWindow& nw : Windows(wait)) {
            SCOPED_TRACE(std::string(nw.name) + " " + scheme);
            const bool wasVisible = nw.window->isVisible();
            nw.window->show();
            QCoreApplication::processEvents();
            for (QWidget* w : nw.window->Content()->findChildren<QWidget*>()) {
                if (!w->isVisibleTo(nw.window) || !w->isEnabled()) continue;
                const QPalette& p = w->palette();
                QColor fg, bg;
                if (qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w)) {
                    fg = p.color(QPalette::Text);
                    bg = p.color(QPalette::Base);
                } else if (!TextOf(w).isEmpty() && !qobject_cast<QPushButton*>(w)) {
                    fg = p.color(QPalette::WindowText);
                    bg = p.color(QPalette::Window);
                } else {
                    continue;
                }
                EXPECT_GE(Contrast(fg, bg), 3.0) << w->objectName().toStdString() << " " << fg.name().toStdString()
                                                 << " on " << bg.name().toStdString();
            }
            const QImage shot = nw.window->grab().toImage();
            EXPECT_TRUE(shot.save(QDir::current().filePath(QStringLiteral("%1-%2.png").arg(QLatin1String(nw.name),
                                                                                             QLatin1String(scheme)))));
            if (!wasVisible) nw.window->hide();
        }
        CloseFreshWindows();
    }
    QApplication::setPalette(light);
    WinNomConfig()->PushButtAnnul_Pressed();  // the name window, once opened, waits for an answer
}

// Tab walks the main window in its designed order: the folder buttons, then the mode buttons,
// the options box from top to bottom, the configuration row, Synchronise; the view toggles and
// the dot are never stops.
TEST_F(WindowLook, MainWindowTabOrderIsTheDesignedOne) {
    const QStringList designed{
        "PushButtSource",     "PushButtCible",        "RadGrpSyncMode",   "CheckBoxGererDate", "CheckBoxRemplRecent",
        "CheckBoxEffDirectElts", "CheckBoxTrashIfBegin", "EditFieldTrashBegin", "CheckBoxIgnorElt", "CheckBoxPremNiv",
        "EditFieldIgnorElt",  "CheckBoxPasIgnor",     "CheckBoxMngInv",   "EditFieldPasIgnor", "CheckBoxSyncIc",
        "PopupBarOutils",     "CheckBoxSimu",         "PopupConfig",      "PushButtAddConfig", "PushButtDelConfig",
        "CheckBoxLierNav",    "PushButtInvDoss",      "PushButtSync"};
    DesktopWindow* main = WinMain();
    // The stops Tab visits, as the toolkit picks them, named by their control.
    QStringList stops;
    for (QWidget* w = main->nextInFocusChain(); w != main; w = w->nextInFocusChain()) {
        if (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(main) || !w->isEnabled()) continue;
        QWidget* owner = w;
        while (owner && !DesktopUIControl::FromWidget(owner)) owner = owner->parentWidget();
        const QString name = owner ? owner->objectName() : w->objectName();
        if (stops.isEmpty() || stops.last() != name) stops.append(name);
    }
    // Every stop is designed, in the designed order, and the main ones are there.
    qsizetype at = 0;
    for (const QString& stop : stops) {
        const qsizetype found = designed.indexOf(stop, at);
        EXPECT_GE(found, at) << stop.toStdString() << " out of order in " << stops.join(' ').toStdString();
        if (found >= 0) at = found + 1;
    }
    for (const char* needed : {"PushButtSource", "PushButtCible", "RadGrpSyncMode", "CheckBoxGererDate", "PopupConfig"})
        EXPECT_TRUE(stops.contains(QLatin1String(needed))) << needed << " in " << stops.join(' ').toStdString();
    EXPECT_EQ(stops.indexOf(QStringLiteral("RadGrpSyncMode")), stops.indexOf(QStringLiteral("PushButtCible")) + 1);
}

// A window made under a French locale speaks French, under any other (German, English) English,
// and nowhere shows the mark of a default text.
TEST_F(WindowLook, WindowsSpeakTheLocalesLanguageWithoutTheDefaultMark) {
    struct Case {
        const char* locale;
        const char* close;
        const char* stopping;
        const char* cancel;
    };
    LocalizedStrings::SetDefaultsOnly(false);
    for (const Case& c : {Case{"fr_FR", "Fermer", "Arrêt en cours", "Annuler"}, Case{"de_DE", "Close", "Stopping", "Cancel"},
                          Case{"en_US", "Close", "Stopping", "Cancel"}}) {
        SCOPED_TRACE(c.locale);
        LocalizedStrings::SetUserLocaleOverride(QString::fromLatin1(c.locale));
        auto log = std::make_unique<class WinLog>();
        auto waitWindow = std::make_unique<WinAttFinCopy>();
        auto batch = std::make_unique<class WinBatch>();
        class WinPrefs* prefs = WinPrefs();
        class WinInfos* about = WinInfos();
        EXPECT_EQ(log->PushButtFermer->Caption(), QString::fromUtf8(c.close));
        EXPECT_TRUE(waitWindow->StTextAttFinCopy->Text().startsWith(QString::fromUtf8(c.stopping)));
        EXPECT_EQ(prefs->PushButtAnnuler->Caption(), QString::fromUtf8(c.cancel));
        EXPECT_EQ(batch->PushButtBatchSync->Caption(), Localisation::Btn_BatchSync());
        const std::vector<NamedWindow> made{{"log", log.get()}, {"wait", waitWindow.get()}, {"batch", batch.get()},
                                            {"prefs", prefs},     {"about", about}};
        // Words the French interface once showed in English.
        const QRegularExpression english(QStringLiteral("\\b(Batch|Sync log|TimeOut|help tags?|Velutra authors|Quit|Undo)\\b"));
        const bool french = QLatin1String(c.locale) == QLatin1String("fr_FR");
        for (const NamedWindow& nw : made) {
            DesktopWindow* window = nw.window;
            EXPECT_FALSE(window->Title().contains(QStringLiteral("‡"))) << window->Title().toStdString();
            for (QWidget* w : window->Content()->findChildren<QWidget*>()) {
                QString shown = TextOf(w);
                if (const auto* field = qobject_cast<const QLineEdit*>(w)) shown += field->text() + field->toolTip();
                if (const auto* area = qobject_cast<const QTextEdit*>(w)) shown += area->toPlainText();
                shown += w->toolTip();
                EXPECT_FALSE(shown.contains(QStringLiteral("‡"))) << w->objectName().toStdString();
                if (french) {
                    EXPECT_FALSE(english.match(shown).hasMatch()) << nw.name << " " << shown.toStdString();
                }
            }
        }
        CloseFreshWindows();
    }
    LocalizedStrings::SetUserLocaleOverride(QString());
    LocalizedStrings::SetDefaultsOnly(true);
}
