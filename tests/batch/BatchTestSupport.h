#pragma once

#include "app/App.h"
#include "batch/WinBatch.h"
#include "common/AppTestMain.h"
#include "common/TestSupport.h"
#include "config/WinMain.h"
#include "framework/DesktopButton.h"
#include "framework/DesktopCheckBox.h"
#include "framework/DesktopLabel.h"
#include "framework/DesktopListBox.h"
#include "framework/DesktopPopupMenu.h"
#include "framework/DesktopSegmentedButton.h"
#include "framework/DesktopTextField.h"
#include "framework/MessageBox.h"
#include "framework/MessageDialog.h"
#include "core/Timer.h"
#include "helpers/Fncts.h"
#include "texts/Localisation.h"

#include <QApplication>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

struct WinBatchTestAccess {
    static bool& ArretMemo(class WinBatch& b) { return b.ArretMemo; }
};

// Five named configurations, the batch window shown with its list built from them, a clock of
// the test's own (Paris time, Wednesday 16 December 2026 22:00); beeps, message boxes and
// dialogs are caught. Everything is put back afterwards.
class BatchFixture : public ::testing::Test {
protected:
    class WinMain* w = nullptr;
    class WinBatch* b = nullptr;
    int beeps = 0;
    QStringList boxes;

    // A run a failed test left going is stopped, as the user would, and its end waited for, so that
    // it never writes into folders about to be removed nor makes the next test fail.
    void StopRun() {
        App& a = app();
        if (!a.SyncEnCours) return;
        if (!Fncts::ArretUrg) w->ActButtSync();
        EXPECT_TRUE(testsupport::waitFor([&] { return !a.SyncEnCours; }, std::chrono::seconds(120))) << "the run did not stop";
    }
    qint64 now = 0;
    std::uint16_t oldTempo = 30;
    bool oldTmn = true;
    const QTimeZone paris{"Europe/Paris"};

    static qint64 At(int day, int hour, int minute, int second = 0, int ms = 0) {
        return QDateTime(QDate(2026, 12, day), QTime(hour, minute, second, ms), QTimeZone("Europe/Paris"))
            .toMSecsSinceEpoch();
    }

    void SetUp() override {
        w = WinMain();
        b = WinBatch();
        App& a = app();
        oldTempo = a.BatchTempo;
        oldTmn = a.BatchTmn;
        Fncts::SetAlertForTests([this] { ++beeps; });
        SetMessageBoxTestResponder([this](const QString& t) { boxes << t; });
        MessageDialog::SetTestResponder([](const MessageDialog&) { return 0; });
        now = At(16, 22, 0);
        WinBatch::SetClockForTests([this] { return now; }, paris);
        Fncts::DrapMenu = true;
        Fncts::AinitProg = true;
        Fncts::ArretUrg = false;
        a.SyncEnCours = false;
        a.LogSEnCours = false;
        b->InitWinBatch = true;
        ResetStore(5);
        w->SegButtAffBatch->SegmentAt(0).SetSelected(true);
        w->SegButtAffBatch_Pressed(0);
        beeps = 0;
        boxes.clear();
    }

    void TearDown() override {
        App& a = app();
        EXPECT_TRUE(testsupport::waitFor([&] { return !a.SyncEnCours; }, std::chrono::seconds(30)));
        StopRun();
        b->TimerHrMnSc->SetRunMode(Timer::RunModes::Off);
        b->CheckBoxBatchTtes->SetValue(false);
        b->CheckBoxBatchPrg->SetValue(false);
        for (int k = 0; k < 7; ++k) b->SegButt_Jsem->SegmentAt(k).SetSelected(false);
        w->SegButtAffBatch->SegmentAt(0).SetSelected(false);
        w->SegButtAffBatch_Pressed(0);
        a.BatchTempo = oldTempo;
        a.BatchTmn = oldTmn;
        b->EdFieldTimer->SetText(QString::number(a.BatchTempo));
        ResetStore(0);
        WinBatch::SetClockForTests({});
        WinBatchTestAccess::ArretMemo(*b) = false;
        Fncts::ArretUrg = false;
        Fncts::DrapMenu = true;
        Fncts::AinitProg = true;
        Fncts::SetAlertForTests({});
        SetMessageBoxTestResponder({});
        MessageDialog::SetTestResponder({});
    }

    void ResetStore(int named) {
        Fncts::AinitProg = false;
        while (w->CfLastIndex() >= 0) w->CfRemoveAt(w->CfLastIndex());
        for (int k = 0; k <= named; ++k) {
            w->CfAppendDefaults();
            w->CfNomConfig[k] = k == 0 ? Localisation::Txt_LastConfig() : QStringLiteral("Conf %1").arg(k);
        }
        w->FairePopupConfig();
        w->PopupConfig->SetSelectedRowIndex(0);
        w->ChangeConfig(0);
        Fncts::AinitProg = true;
        b->FaireListe();
    }

    // The user ticks or unticks the box of a row.
    void Tick(int row, bool value) {
        b->ListBoxBatch->SetCellCheckBoxValueAt(row, 0, value);
        b->ListBoxBatch_CellAction(row, 0);
    }

    // The names of the named configurations, in store order.
    QString Order() const {
        QStringList names;
        for (int k = 1; k <= w->CfLastIndex(); ++k) names << w->CfNomConfig[k].mid(5);
        return names.join(QString());
    }

    // The user drags row `source` onto row `target` (upper or lower half) of the list.
    void Drop(int source, int target, bool lowerHalf) {
        DesktopListBox* list = b->ListBoxBatch;
        std::unique_ptr<QMimeData> data(list->model()->mimeData({list->model()->index(source, 0)}));
        const QRect r = list->visualRect(list->model()->index(target, 1));
        const QPoint p(r.center().x(), lowerHalf ? r.bottom() - 1 : r.top() + 1);
        QDragEnterEvent enter(p, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &enter);
        QDropEvent e(QPointF(p), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &e);
    }

    // The list mirrors the store: one row per named configuration, its name and its mark.
    void ExpectListMirrorsStore() const {
        ASSERT_EQ(b->ListBoxBatch->RowCount(), w->CfLastIndex());
        for (int r = 0; r < b->ListBoxBatch->RowCount(); ++r) {
            EXPECT_EQ(b->ListBoxBatch->CellTextAt(r, 1), w->CfNomConfig[r + 1]) << r;
            EXPECT_EQ(b->ListBoxBatch->CellCheckBoxValueAt(r, 0), bool(w->CfBatch[std::size_t(r + 1)])) << r;
        }
    }
};
