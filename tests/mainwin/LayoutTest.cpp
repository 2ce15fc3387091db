/*
 * Checks the main window as it is built: its fixed size, the places of a sample of controls, their
 * state at rest, and how readable the batch toggle is. The tests have no fixture: they take the
 * window from WinMain() and reset nothing first, so whatever a test changes it must put back. Two
 * of them also save pictures in the working directory.
 */
#include "MainWinTestSupport.h"

#include "framework/DesktopProgressBar.h"
#include "framework/DesktopScrollbar.h"
#include "framework/DesktopSegmentedButton.h"
#include "core/Thread.h"
#include "core/Timer.h"

#include <QApplication>
#include <QDir>
#include <QPalette>
#include <QImage>

TEST(MainWinLayout, WindowIsFixedSize) {
    // The word "class" is needed because the function WinMain hides the type of the same name.
    class WinMain* w = WinMain();
    EXPECT_EQ(w->Title(), QStringLiteral("Velutra"));
    EXPECT_EQ(w->Content()->minimumSize(), QSize(520, 643));
    EXPECT_EQ(w->Content()->maximumSize(), QSize(520, 643));
    EXPECT_FALSE(w->Resizeable());
}

TEST(MainWinLayout, ControlsSitAtTheirPlaces) {
    class WinMain* w = WinMain();
    struct Row {
        const char* name;
        QRect bounds;
    };
    const Row rows[] = {
        {"GroupBoxSource", {20, 14, 382, 103}},   {"PushButtSource", {236, 82, 152, 20}},
        {"StTextDossCible", {34, 154, 359, 40}},  {"RadGrpSyncMode", {34, 269, 210, 67}},
        {"CheckBoxRemplRecent", {266, 291, 220, 20}}, {"CheckBoxPremNiv", {451, 377, 35, 20}},
        {"PopupBarOutils", {259, 491, 54, 20}},   {"PushButtSync", {354, 603, 146, 20}},
        {"PushButtInvDoss", {473, 569, 26, 20}},  {"CanvSyncMode", {410, 22, 90, 210}},
        {"SegButtAffBatch", {472, 535, 28, 24}},  {"PrgBarCopie", {105, 603, 237, 20}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Finding the control by its name also proves that it is registered under that name. The
        // null check is fatal, since the next line reads through the pointer.
        DesktopUIControl* c = w->Control(QString::fromLatin1(r.name));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(QRect(c->Left(), c->Top(), c->Width(), c->Height()), r.bounds);
    }
    // The text fields are moved one pixel up when the window opens.
    EXPECT_EQ(w->EditFieldIgnorElt->Left(), 34);
    EXPECT_EQ(w->PushButtSource->Caption(), Localisation::Btn_ChoisirDoss());
    EXPECT_EQ(w->PushButtInvDoss->Caption(), QStringLiteral("⇵"));
    EXPECT_EQ(w->PopupBarOutils->RowTextAt(1), QStringLiteral("[\u00A0]"));
    EXPECT_EQ(w->GroupBoxSource->Tooltip(), Localisation::GrBox_HT());
    EXPECT_TRUE(w->PushButtSync->LockRight() && w->PushButtSync->LockBottom() && !w->PushButtSync->LockLeft());
}

TEST(MainWinLayout, MembersStartAtRest) {
    class WinMain* w = WinMain();
    EXPECT_FALSE(w->CanvDrag->Visible());
    EXPECT_FALSE(w->ScrollBarWM->Visible());
    EXPECT_TRUE(w->PrgBarCopie->Indeterminate());
    EXPECT_EQ(w->ThreadSync->Type(), Thread::Types::Cooperative);
    EXPECT_EQ(w->ThreadCopy->Type(), Thread::Types::Preemptive);
    for (Timer* t : {w->TimerVerMaJ, w->TimerQuit, w->TimerThr, w->TimerFinThShCopy})
        EXPECT_EQ(t->RunMode(), Timer::RunModes::Off);
    EXPECT_EQ(w->TimerFinWMOpen->Period(), 0);
    EXPECT_EQ(w->SegButtAffRegl->SegmentCount(), 1);
    EXPECT_EQ(w->SegButtAffLog->SegmentAt(0).Caption(), QStringLiteral("§"));
    EXPECT_EQ(w->LabBlockUI(0)->Name(), QStringLiteral("LabBlockUI"));
}

// The batch toggle shows a picture a person can make out, as large as a caption of its
// neighbours, in light and in dark: not a speck of a glyph. Written four times enlarged as
// batch-toggle-light.png and batch-toggle-dark.png for a look by eye.
TEST(MainWinLayout, BatchTogglePictureIsLargeEnoughToRecognise) {
    class WinMain* w = WinMain();
    const QPalette light = QApplication::palette();
    QPalette dark = light;
    dark.setColor(QPalette::Button, QColor(60, 60, 60));
    dark.setColor(QPalette::ButtonText, QColor(225, 225, 225));
    for (const auto& [scheme, palette] : {std::pair{"light", light}, std::pair{"dark", dark}}) {
        // The palette is set on the application before the grab, so that the button is painted in
        // these colours.
        QApplication::setPalette(palette);
        const QImage shot = w->SegButtAffBatch->grab().toImage();
        EXPECT_TRUE(shot.scaled(shot.size() * 4).save(
            QDir::current().filePath(QStringLiteral("batch-toggle-%1.png").arg(QLatin1String(scheme)))));
        // The background is sampled in the middle of row 5, so the picture must leave that pixel
        // free.
        const int face = shot.pixelColor(shot.width() / 2, 5).lightness();
        // The rectangle starts empty and grows to enclose the pixels whose lightness differs from
        // the background by more than 100. In the dark palette 225 on 60 differs by 165 and
        // counts, while a half-blended edge pixel near 142 differs by 82 and does not.
        QRect ink;
        // Inside the button's frame and its shading.
        for (int y = 5; y < shot.height() - 5; ++y)
            for (int x = 5; x < shot.width() - 5; ++x)
                if (std::abs(shot.pixelColor(x, y).lightness() - face) > 100) ink |= QRect(x, y, 1, 1);
        // Ink from column 8 to column 18 is just enough, being 11 wide. At normal scale the area
        // searched in this 28 by 24 button is 18 by 14.
        EXPECT_GE(ink.width(), 11) << ink.x() << "," << ink.y() << " " << ink.width() << "x" << ink.height();
        EXPECT_GE(ink.height(), 11) << ink.x() << "," << ink.y() << " " << ink.width() << "x" << ink.height();
    }
    // The checks in the loop are not fatal, so the light palette is restored even when one fails.
    QApplication::setPalette(light);
}

// Writes mainwin.png (the window's content) to the working directory for a look by eye.
TEST(MainWinLayout, Screenshot) {
    class WinMain* w = WinMain();
    const QImage shot = w->Content()->grab().toImage();
    // The image is measured in device pixels, so this holds at a scale of 1; at 2 it would be 1040
    // by 1286.
    EXPECT_EQ(shot.size(), QSize(520, 643));
    EXPECT_TRUE(shot.save(QDir::current().filePath(QStringLiteral("mainwin.png"))));
}
