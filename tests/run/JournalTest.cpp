#include "run/RunTestAccess.h"

#include "common/TestSupport.h"
#include "texts/Localisation.h"

#include <atomic>
#include <filesystem>
#include <thread>

using testsupport::TempDir;

namespace {

// The lengths of the fifteen arrays a line fills (LogReglages comes per pair).
std::vector<qsizetype> LineLengths(const App& a) {
    return {a.JournCol1.size(), a.JournCol3.size(),  a.JournCol4.size(),  a.JournCol5b.size(),
            a.JournCol5.size(), a.JournCol6.size(),  a.JournCol7b.size(), a.JournCol7.size(),
            qsizetype(a.LogEltSrc.size()),   qsizetype(a.LogEltCib.size()),   qsizetype(a.LogDossTrash.size()),
            qsizetype(a.LogUseCopy.size()),  qsizetype(a.LogDittoNoRsrc.size()), qsizetype(a.LogDecHor.size()),
            qsizetype(a.LogCopiDoss.size())};
}

}  // namespace

class Journal : public RunFixture {
protected:
    void SetUp() override {
        RunFixture::SetUp();
        std::filesystem::create_directories(t / "Src/sub");
        std::filesystem::create_directories(t / "Cib");
        w->DossierSource = FolderItem(QString::fromStdString(t / "Src"));
        w->DossierCible = FolderItem(QString::fromStdString(t / "Cib"));
        A::UpdtSyncEnab(*w, false);
        ASSERT_TRUE(w->DrapSyncEnab);
        src = Fncts::AbsPath_f(w->DossierSource, true);
        cib = Fncts::AbsPath_f(w->DossierCible, true);
        A::InitJournalSync(*w);
    }
    TempDir t;
    QString src, cib;
};

// A fresh journal: empty arrays and the waiting header, byte for byte.
TEST_F(Journal, StartsWithTheWaitingHeader) {
    const App& a = app();
    for (qsizetype n : LineLengths(a)) EXPECT_EQ(n, 0);
    EXPECT_TRUE(a.LogReglages.isEmpty());
    const QString attente = Localisation::Txt_Attente();
    const QString expected = attente + QString(16, u' ') +
                             w->DateSync.ToString(DateTime::FormatStyles::Short, DateTime::FormatStyles::None) +
                             QStringLiteral(" : ");
    EXPECT_EQ(a.JournalDd, expected);
    EXPECT_TRUE(a.JournalDd.startsWith(QString::fromUtf8("‡…                ")));
    EXPECT_EQ(a.JourDcoulPos, (std::vector<std::int16_t>{0, std::int16_t(attente.size()), 0,
                                                          std::int16_t(expected.size()), 0}));
}

// With relative paths: roots without their final ":", relative parts beginning with ":", the
// root folder itself as ":", empty sides empty on both columns; every array as long as the
// others while another thread reads snapshots; the undo finds the lengths equal.
TEST_F(Journal, ManyLinesKeepTheInvariants) {
    app().RelPathLog = true;
    w->CheckBoxMngInv->SetValue(false);
    A::InitSynchro(*w, true, true);
    EXPECT_EQ(A::SrcPath(*w), src.left(src.size() - 1));
    EXPECT_EQ(A::FinSrc(*w), src.size() - 1);

    const QString file = src + QStringLiteral("sub:f.txt");
    const int lines = 3000;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < lines; ++i) {
            JournalItems items;
            items.EltSrc = w->DossierSource;
            items.UseCopy = std::int16_t(i % 3);
            switch (i % 4) {
            case 0: A::EcrireJournal(*w, "Copie_Src->Cib", "◊+", ".txt", file, "ー＞", cib, items); break;
            case 1: A::EcrireJournal(*w, "Effacer_Cib", "◊-", "ƒ", QString(), "―⊠", cib + "x:", items); break;
            case 2: A::EcrireJournal(*w, "NeRienFaire", "◊#", "", src, "#4", QString(), items); break;
            default: A::EcrireJournal(*w, "NeRienFaire", "", "", QString(), "", QString(), items); break;
            }
        }
        done = true;
    });
    int unequal = 0;
    while (!done) {
        std::lock_guard lock(app().JournalMutex);
        const auto n = LineLengths(app());
        for (qsizetype v : n) unequal += v != n.front();
    }
    worker.join();
    EXPECT_EQ(unequal, 0);

    const App& a = app();
    for (qsizetype n : LineLengths(a)) EXPECT_EQ(n, lines);
    const QString srcRoot = src.left(src.size() - 1), cibRoot = cib.left(cib.size() - 1);
    EXPECT_EQ(a.JournCol5b.at(0), srcRoot);
    EXPECT_EQ(a.JournCol5.at(0), QStringLiteral(":sub:f.txt"));
    EXPECT_EQ(a.JournCol7b.at(0), cibRoot);
    EXPECT_EQ(a.JournCol7.at(0), QStringLiteral(":"));
    EXPECT_EQ(a.JournCol5b.at(1), QString());
    EXPECT_EQ(a.JournCol5.at(1), QString());
    EXPECT_EQ(a.JournCol7.at(1), QStringLiteral(":x:"));
    EXPECT_EQ(a.JournCol5.at(2), QStringLiteral(":"));
    EXPECT_EQ(a.JournCol7b.at(2), QString());
    for (int i = 0; i < lines; ++i) {
        if (!a.JournCol5.at(i).isEmpty()) {
            ASSERT_TRUE(a.JournCol5.at(i).startsWith(u':'));
            ASSERT_TRUE((a.JournCol5b.at(i) + a.JournCol5.at(i)).startsWith(src));
        }
        if (!a.JournCol7.at(i).isEmpty()) {
            ASSERT_TRUE(a.JournCol7.at(i).startsWith(u':'));
        }
    }
    EXPECT_EQ(a.JournCol1.at(0), QStringLiteral("Copie_Src->Cib"));
    EXPECT_EQ(a.LogUseCopy.at(2), 2);

    // The run control's settings text after the pair, then the undo's length check.
    app().JournalFillReglages(QStringLiteral("True\tFalse"));
    EXPECT_EQ(a.LogReglages.size(), lines);
    EXPECT_EQ(a.LogReglages.back(), QStringLiteral("True\tFalse"));
    A::InitSynchro(*w, false, false);
    EXPECT_TRUE(OwnMessages().isEmpty()) << OwnMessages().join("|").toStdString();

    // A pair whose settings text was not filled: nine numbers in the message.
    A::EcrireJournal(*w, "NeRienFaire", "", "", QString(), "", QString(), JournalItems{});
    A::InitSynchro(*w, false, false);
    const QString n = QString::number(lines);
    const QString m = QString::number(lines - 1);
    EXPECT_EQ(OwnMessages(), QStringList{QStringLiteral("Error ! Please contact the authors.\nInitSynchro, those values "
                                                        "should be equal :\n") +
                                         n + " = " + n + " = " + n + " = " + n + " = " + n + " = " + n + " = " + n +
                                         " = " + n + " = " + m});
}

// Without relative paths (or for a pair that is not valid) the roots stay empty and the
// paths whole; the live log takes the entry from the journal itself, so no text is joined.
TEST_F(Journal, WholePathsAndTheLiveHandOver) {
    app().RelPathLog = true;
    A::InitSynchro(*w, true, false);  // not valid: no trash, whole paths
    EXPECT_EQ(A::SrcPath(*w), QString());
    EXPECT_EQ(A::FinSrc(*w), 0);
    const bool live = w->ThSegButtAffLog;
    w->ThSegButtAffLog = true;
    A::EcrireJournal(*w, "Rempl_Src->Cib", "◊≠", ".txt", src + "a", "ー＞", cib + "a", JournalItems{});
    w->ThSegButtAffLog = live;
    const App& a = app();
    EXPECT_EQ(a.JournCol5b.at(0), QString());
    EXPECT_EQ(a.JournCol5.at(0), src + "a");
    EXPECT_EQ(a.JournCol7.at(0), cib + "a");
    EXPECT_TRUE(w->ThrPt1.isEmpty() || !w->ThrPt1.contains(u'\t'));
    A::InitSynchro(*w, false, false);
}
