/*
 * Gives the file operation tests a fixture and a way into the main window's private methods. A
 * test queues button numbers in answers, runs an operation through app() or WinMainTestAccess,
 * then reads what was shown from dialogs, explanations and boxes and what happened on disk under
 * tmp, data and home. The responders stand in for the user, so an operation that asks a question
 * goes on without anyone at the screen.
 */
#pragma once

#include "app/App.h"
#include "common/TestSupport.h"
#include "config/WinMain.h"
#include "framework/MessageBox.h"
#include "framework/MessageDialog.h"
#include "helpers/FnctsState.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <ostream>

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to be in the namespace of
// QString, which is not the global one when Qt is built with a namespace.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

// The main window's private parts the tests drive.
struct WinMainTestAccess {
    static FolderItem DefDossTrash(const FolderItem& f, bool interactive, const QString& side) {
        return WinMain()->DefDossTrash(f, interactive, side);
    }
    static void AddTxtTrash(const FolderItem& item) { WinMain()->AddTxtTrash(item); }
    static bool PrepCopyFitem(const FolderItem& src, const FolderItem& dest, const QString& oldName,
                              const FolderItem& trash, std::int16_t method, bool copyFolder) {
        return WinMain()->PrepCopyFitem(src, dest, oldName, trash, method, false, 0, copyFolder);
    }
    static void FinThreadCopy(const QString& code, bool stop) { WinMain()->FinThreadCopy(code, stop); }
    static void FinShellCopy(const QString& code) { WinMain()->FinShellCopy(code); }
    static void SignalFinCopy(std::uint64_t seq, const QString& text) { WinMain()->SignalFinCopy(seq, text); }
    static QString ThShCopyTxt() { return WinMain()->ThShCopyTxt; }
};

// A private data home (so the home trash lies in a temporary tree), a private HOME, answered
// dialogs and message boxes, and the shared flags put back afterwards.
class FileopsTest : public ::testing::Test {
protected:
    void SetUp() override {
        oldXdg_ = qgetenv("XDG_DATA_HOME");
        oldHome_ = qgetenv("HOME");
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(data.path()));
        qputenv("HOME", QByteArray::fromStdString(home.path()));
        Fncts::ArretUrg = false;
        app().Cp().RepFitemCp.clear();
        MessageDialog::SetTestResponder([this](const MessageDialog& d) {
            // Answers are used up in order, one for each dialog; once the list is empty every
            // further dialog gets 0, the action button.
            dialogs << d.Message();
            explanations << d.Explanation();
            const int a = answers.isEmpty() ? 0 : answers.takeFirst();
            return a;
        });
        SetMessageBoxTestResponder([this](const QString& text) { boxes << text; });
    }
    void TearDown() override {
        // The responders capture this fixture, so they are removed before it is destroyed.
        MessageDialog::SetTestResponder({});
        SetMessageBoxTestResponder({});
        qputenv("XDG_DATA_HOME", oldXdg_);
        qputenv("HOME", oldHome_);
        // A null value means the variable was not set at all, which differs from set but empty;
        // qputenv alone would leave it empty.
        if (oldXdg_.isNull()) qunsetenv("XDG_DATA_HOME");
        Fncts::ArretUrg = false;
        app().Cp().RepFitemCp.clear();
    }
    QString P(const std::string& rel) const { return QString::fromStdString(tmp / rel); }
    FolderItem F(const std::string& rel) const { return FolderItem(P(rel)); }

    testsupport::TempDir tmp, data, home;
    QStringList dialogs, explanations, boxes;
    QList<int> answers;  // framework buttons: 0 action, 1 cancel, 2 alternate

private:
    QByteArray oldXdg_, oldHome_;
};
