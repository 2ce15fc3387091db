/*
 * Gives the dialog tests a fixture that catches beeps, message boxes and dialogs, and puts the
 * preferences and the menu flag back after each test. PrefsSnapshot does the saving and restoring,
 * and its equality also serves tests that compare the preferences before and after an action. The
 * other helpers send mouse clicks, reach private members of the main window and take screenshots
 * in two palettes. The state they touch is global to the program, so changes come in pairs: SetUp
 * with TearDown, a constructor with its destructor.
 */
#pragma once

#include "app/App.h"
#include "app/Windows.h"
#include "common/TestSupport.h"
#include "config/WinMain.h"
#include "app/FinSession.h"
#include "dialogs/WinInfos.h"
#include "dialogs/WinPrefs.h"
#include "framework/DesktopApplication.h"
#include "framework/DesktopLabel.h"
#include "core/LocalizedStrings.h"
#include "framework/MessageBox.h"
#include "framework/MessageDialog.h"
#include "helpers/Fncts.h"
#include "texts/BundleResources.h"
#include "texts/Localisation.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPalette>
#include <QStringList>
#include <QtTest/qtestspontaneevent.h>
#include <gtest/gtest.h>
#include <cstdlib>
#include <functional>
#include <ostream>

// GoogleTest finds PrintTo through the namespace of its argument, so it has to stand in the one
// QString belongs to, which Qt can be built to wrap.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

// The main window's private parts these tests use.
struct WinMainTestAccess {
    static bool& ThrPd1(class WinMain& w) { return w.ThrPd1; }
    static void TimerFinWMOpen_Action(class WinMain& w) { w.TimerFinWMOpen_Action(); }
};

// The application preferences the two windows show and commit.
struct PrefsSnapshot {
    bool autoUpdt, ouvLch, ouvApS, alert, relPath, coul, sfCopi, highCpu, helpTags;
    QString extAlias, nomHist;
    std::int16_t delTrash, amovTrash, volume;
    std::uint16_t timeOut;
    std::vector<std::int16_t> font;
    QStringList fontNames;

    static PrefsSnapshot Take() {
        const App& a = app();
        // The values fill the fields by position, so a new field needs the same place in both
        // lists, and a line in Put. Two neighbouring bools exchanged would still compile. The
        // volume is read through DefVolSon, to which Put passes true to store it.
        return {a.AutoCheckUpdt, a.OuvLogLch, a.OuvLogApS, a.AlertReglDef, a.RelPathLog, a.CoulDsListLog, a.SfCopiDel,
                a.AppNapHighCpu, Fncts::AffHelpTag, a.ExtAliasLnk, a.NomDossHistTrash, a.IndDelTrash, a.IndAmovTrash,
                app().DefVolSon(-1, false), a.TimeOutCopy, a.IndLstBxFont, Fncts::TabFontNoms};
    }
    void Put() const {
        App& a = app();
        a.AutoCheckUpdt = autoUpdt;
        a.OuvLogLch = ouvLch;
        a.OuvLogApS = ouvApS;
        a.AlertReglDef = alert;
        a.RelPathLog = relPath;
        a.CoulDsListLog = coul;
        a.SfCopiDel = sfCopi;
        a.AppNapHighCpu = highCpu;
        Fncts::AffHelpTag = helpTags;
        a.ExtAliasLnk = extAlias;
        a.NomDossHistTrash = nomHist;
        a.IndDelTrash = delTrash;
        a.IndAmovTrash = amovTrash;
        a.DefVolSon(volume, true);
        a.TimeOutCopy = timeOut;
        a.IndLstBxFont = font;
        Fncts::TabFontNoms = fontNames;
    }
    bool operator==(const PrefsSnapshot&) const = default;
};

// Opens a window in the light and in a dark palette and saves <name>-light.png and
// <name>-dark.png (its content) in the working directory, for a look by eye. `open` opens the
// window and answers it with one of its labels, whose text must stay readable on the window's
// background; `close` closes it.
inline void LightAndDarkShots(const char* name, QSize size, const std::function<DesktopWindow*(DesktopLabel*&)>& open,
                              const std::function<void()>& close) {
    const QPalette light = QGuiApplication::palette();
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(45, 45, 45));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::Button, QColor(60, 60, 60));
    dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    for (const auto& [palette, suffix] : {std::pair{light, "-light.png"}, std::pair{dark, "-dark.png"}}) {
        // Set before open is called, so the window is shown under the palette it is judged by.
        QGuiApplication::setPalette(palette);
        DesktopLabel* label = nullptr;
        DesktopWindow* w = open(label);
        const QImage shot = w->Content()->grab().toImage();
        // The grabbed picture is measured in device pixels, so the sizes agree only at a pixel
        // ratio of 1.
        EXPECT_EQ(shot.size(), size);
        // Lightness runs from 0 to 255. In the dark palette a label in the window text colour,
        // 230, on a window at 45 is 185 apart, well over the 100 asked for.
        EXPECT_GT(std::abs(label->TextColor().lightness() - palette.color(QPalette::Window).lightness()), 100);
        EXPECT_TRUE(shot.save(QDir::current().filePath(QString::fromLatin1(name) + QString::fromLatin1(suffix))));
        close();
    }
    QGuiApplication::setPalette(light);
}

// The pictures and texts of the source tree's resources, for the time of a screenshot.
struct SourceResources {
    SourceResources() {
        const std::string here = __FILE__;
        // The path of this header is cut at its last /tests/, so
        // /src/tests/dialogs/DialogsTestSupport.h gives /src/resources.
        LocalizedStrings::SetResourcesFolderOverride(
            QString::fromStdString(here.substr(0, here.rfind("/tests/")) + "/resources"));
        ResetBundleResourcesForTests();
    }
    ~SourceResources() {
        LocalizedStrings::SetResourcesFolderOverride(QString());
        ResetBundleResourcesForTests();
    }
};

// Beeps, message boxes and dialogs caught; the preferences and the interface flags put back.
class DialogsFixture : public ::testing::Test {
protected:
    int beeps = 0;
    QStringList boxes;
    QStringList dialogs;
    QStringList explanations;  // in step with dialogs
    PrefsSnapshot saved = PrefsSnapshot::Take();
    // TearDown writes this back, so a test can change it to choose the value the flag has
    // afterwards.
    bool drapMenu = Fncts::DrapMenu;

    void SetUp() override {
        saved = PrefsSnapshot::Take();
        drapMenu = Fncts::DrapMenu;
        Fncts::SetAlertForTests([this] { ++beeps; });
        SetMessageBoxTestResponder([this](const QString& t) { boxes << t; });
        MessageDialog::SetTestResponder([this](const MessageDialog& d) {
            dialogs << d.Message();
            explanations << d.Explanation();
            // Answers at once, so no dialog waits for a user.
            return 0;
        });
    }

    // A derived fixture closes its window before calling this, since closing sets DrapMenu and
    // would undo the value put back here.
    void TearDown() override {
        saved.Put();
        Fncts::DrapMenu = drapMenu;
        Fncts::SetAlertForTests({});
        SetMessageBoxTestResponder({});
        MessageDialog::SetTestResponder({});
        FinSession::SetSauverForTests({});
    }

    // A press and a release at `pos` of `target`, with the modifiers held; released afterwards.
    static void Click(QWidget* target, QPoint press, QPoint release, Qt::KeyboardModifiers modifiers) {
        QMouseEvent p(QEvent::MouseButtonPress, QPointF(press), QPointF(target->mapToGlobal(press)), Qt::LeftButton,
                      Qt::LeftButton, modifiers);
        // QApplication records the buttons and held modifiers from spontaneous events only, and
        // sendEvent would clear that mark, hence the direct call to notify.
        QSpontaneKeyEvent::setSpontaneous(&p);
        QApplication::instance()->notify(target, &p);
        QMouseEvent r(QEvent::MouseButtonRelease, QPointF(release), QPointF(target->mapToGlobal(release)),
                      Qt::LeftButton, Qt::NoButton, modifiers);
        QSpontaneKeyEvent::setSpontaneous(&r);
        QApplication::instance()->notify(target, &r);
        // The last event carries no modifiers and so clears the recorded ones; it goes to a
        // throwaway widget so that the target sees just one press and one release.
        QWidget nobody;
        QMouseEvent none(QEvent::MouseButtonRelease, QPointF(), QPointF(), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QSpontaneKeyEvent::setSpontaneous(&none);
        QApplication::instance()->notify(&nobody, &none);
    }
};
