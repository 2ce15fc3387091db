/*
 * Checks the sentences that WinLog::LineWords makes from a journal line, first as a plain function
 * and then as they appear in the log window. The EnglishTexts tests pass a line's code, symbols,
 * extension, paths and direction, with an optional failure reason, future date or move note, and
 * compare the exact wording. The LogWindowTest tests store lines with SetJournal, add notes under
 * JournalMutex keyed by 0-based journal index, show the window and wait for its rows. They then
 * compare RowWords, help tags and the path field with what LineWords gives for the same input.
 * TabSymb has to be set to the same symbol list first, or the two sides would be built from
 * different tables.
 */
#include "log/LogTestSupport.h"

#include "common/Screenshots.h"
#include "common/TestSupport.h"
#include "core/DateTime.h"
#include "core/LocalizedStrings.h"
#include "core/TextEncoding.h"
#include "framework/DesktopTextArea.h"
#include "framework/DesktopTextField.h"
#include "helpers/FnctsPaths.h"
#include "texts/Localisation.h"

#include <QApplication>
#include <QDir>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QSet>
#include <QToolTip>

#include <ostream>

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to sit in the namespace of
// QString, which Qt can be built with. With it a failed comparison prints the text itself.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

// The order is part of the meaning, as LineWords receives the list and not named symbols. Indexes
// 0 to 9 hold the state and action symbols, 10 to 14 the directions, and the last two the folder
// and link marks. Moving an entry would change what every line below is taken to say.
QStringList AllSymbols() {
    return {QStringLiteral("◊"), QStringLiteral("•"), QStringLiteral("#"),  QStringLiteral("?"),
            QStringLiteral("¿"), QStringLiteral("∆"), QStringLiteral("+"),  QStringLiteral("-"),
            QStringLiteral("≠"), QStringLiteral("≈"), QStringLiteral("＜ー＞"), QStringLiteral("ー＞"),
            QStringLiteral("＜ー"), QStringLiteral("―⊠"), QStringLiteral("⊠―"), QStringLiteral("ƒ"),
            QStringLiteral("»")};
}

// The English texts, read from the source tree's translation file.
class EnglishTexts : public ::testing::Test {
protected:
    // The folder override is a static setting of LocalizedStrings that outlives the test object,
    // so TearDown has to replace it before another test reads its texts.
    void SetUp() override { LocalizedStrings::SetResourcesFolderOverride(testsupport::sourceResources()); }
    void TearDown() override { LocalizedStrings::SetResourcesFolderOverride(QString()); }
    // Leaves the failure, the future date and the note at their defaults, so the sentence comes
    // from the line's own cells alone.
    static QString Words(const JournalLine& l) {
        return WinLog::LineWords(l.code, l.symbols, l.ext, l.src, l.dir, l.cib, AllSymbols(), QStringLiteral("en"));
    }
};

}  // namespace

// Every kind of journal line the run and the log re-synchronisation write, with the default
// symbols, and what the user reads for it.
TEST_F(EnglishTexts, EachKindOfLineIsSaidInWords) {
    // Done, failed and refused lines all carry this same code, so it cannot tell them apart; the
    // symbols and the direction do. In the table below, only the simulated actions have a code of
    // their own.
    const QString nothing = QStringLiteral("NeRienFaire");
    // The line is stored by value and the words as UTF-8, which is why the comparison goes through
    // QString::fromUtf8.
    struct Case {
        JournalLine line;
        const char* words;
    };
    // For ordinary actions the first symbol gives the state, the second the action, and the
    // direction gives the side. "•+" with "＜ー" is thus a finished copy to the source, while "◊+"
    // with "ー＞" and a copy code is a simulated copy to the target. A direction that starts with
    // "#" tells instead why a pair was left alone. In the "#5" cells the first hourglass belongs
    // to the source and the second to the target, and U+29D6 marks the unreadable date. U+FE0E
    // only asks for text presentation of the character before it.
    const Case cases[] = {
        {{QStringLiteral("Copie_Src->Cib"), QStringLiteral("◊+"), QStringLiteral(".txt"), QStringLiteral(":a.txt"),
          QStringLiteral("ー＞"), QStringLiteral(":")},
         "Simulation, not done yet: copy to the target. Tick the row, then press “Sync log”."},
        {{nothing, QStringLiteral("•+"), QStringLiteral(".txt"), QStringLiteral(":a.txt"), QStringLiteral("ー＞"),
          QStringLiteral(":")},
         "Done: copy to the target."},
        {{nothing, QStringLiteral("•+"), QStringLiteral("ƒ"), QStringLiteral(":"), QStringLiteral("＜ー"),
          QStringLiteral(":d")},
         "Done: copy to the source."},
        {{nothing, QStringLiteral("#≠"), QStringLiteral(".txt"), QStringLiteral(":a.txt"), QStringLiteral("＜ー"),
          QStringLiteral(":a.txt")},
         "Failed: replace in the source. Check the disk, its free space and the permissions, then synchronise again."},
        {{QStringLiteral("Rempl_Src->Cib"), QStringLiteral("◊≠"), QStringLiteral(".txt"), QStringLiteral(":a.txt"),
          QStringLiteral("ー＞"), QStringLiteral(":a.txt")},
         "Simulation, not done yet: replace in the target. Tick the row, then press “Sync log”."},
        {{nothing, QStringLiteral("•-"), QStringLiteral(".txt"), QString(), QStringLiteral("―⊠"),
          QStringLiteral(":old.txt")},
         "Done: delete from the target."},
        {{QStringLiteral("Effacer_Src"), QStringLiteral("◊-"), QStringLiteral(".txt"), QStringLiteral(":•∆ø◊a.txt"),
          QStringLiteral("⊠―"), QString()},
         "Simulation, not done yet: delete from the source. Tick the row, then press “Sync log”."},
        {{nothing, QStringLiteral("•≈"), QStringLiteral(".txt"), QStringLiteral(":A.txt"), QStringLiteral("ー＞"),
          QStringLiteral(":a.txt")},
         "Done: rename in the target to the letter case of the source."},
        {{nothing, QStringLiteral("◊∆"), QStringLiteral(".txt"), QStringLiteral(":a.txt"), QStringLiteral("ー＞"),
          QStringLiteral(":a.txt")},
         "Not replaced: the target is newer than the source. Tick “Replace newer” to replace it all the same."},
        {{nothing, QStringLiteral("•∆"), QStringLiteral(".txt"), QStringLiteral(":a.txt"), QStringLiteral("ー＞"),
          QStringLiteral(":a.txt")},
         "Done: replace in the target."},
        // Rows the re-synchronisation refused: the item had changed since the simulation.
        {{nothing, QStringLiteral("◊#"), QStringLiteral(".txt"), QStringLiteral(":a.txt"), QStringLiteral("ー＞"),
          QStringLiteral(":")},
         "Not done: copy to the target. The item changed since the simulation: simulate again, then synchronise."},
        {{nothing, QStringLiteral("◊#"), QStringLiteral(".txt"), QString(), QStringLiteral("―⊠"),
          QStringLiteral(":old.txt")},
         "Not done: delete from the target. The item changed since the simulation: simulate again, then synchronise."},
        {{nothing, QStringLiteral("◊?"), QStringLiteral(".txt"), QStringLiteral(":a.txt"), QStringLiteral("ー＞"),
          QStringLiteral(":")},
         "Interrupted: an unexpected error stopped the work here. Synchronise again."},
        // What the walk could not decide.
        {{nothing, QStringLiteral("◊#"), QStringLiteral(".txt"), QStringLiteral(":•∆ø◊a.txt"), QStringLiteral("#"),
          QString()},
         "Nothing deleted: a name with the delete prefix and the same name without it both exist. Keep only one of "
         "them."},
        {{nothing, QStringLiteral("◊#"), QStringLiteral(".txt"), QStringLiteral(":a.txt"),
          QStringLiteral("#4\u25FC\u25FB\uFE0E\uFE0E"), QStringLiteral(":a.txt")},
         "Left alone: the target holds an item of this name that was not compared (invisible or ignored). Rename or "
         "remove one of the two."},
        {{nothing, QStringLiteral("◊#"), QStringLiteral(".txt"), QStringLiteral(":a.txt"),
          QStringLiteral("#9\u25FB\u25FC\uFE0E\uFE0E"), QStringLiteral(":a.txt")},
         "Left alone: the source holds an item of this name that was not compared (invisible or ignored). Rename or "
         "remove one of the two."},
        {{nothing, QStringLiteral("◊#"), QStringLiteral(".txt"), QStringLiteral(":a.txt"),
          QStringLiteral("#5\u29D7\u29D6\uFE0E\uFE0E"), QStringLiteral(":a.txt")},
         "Not compared: a modification date could not be read (Target). Synchronise again."},
        {{nothing, QStringLiteral("◊#"), QStringLiteral(".txt"), QStringLiteral(":a.txt"),
          QStringLiteral("#5\u29D6\uFE0E\uFE0E\u29D6\uFE0E\uFE0E"), QStringLiteral(":a.txt")},
         "Not compared: a modification date could not be read (Source, Target). Synchronise again."},
        {{nothing, QStringLiteral("◊#"), QStringLiteral(". .lnk"), QStringLiteral(":a"),
          QStringLiteral("#6\u00BB\u25FC"), QStringLiteral(":a")},
         "Not compared: one of the two is a link and the other is not. Remove one of them."},
        {{nothing, QStringLiteral("◊#"), QStringLiteral("ƒ"), QStringLiteral(":d"), QStringLiteral("＜ー＞"),
          QStringLiteral(":d")},
         "Not synchronised: this folder could not be read. Check its permissions, then synchronise again."},
        {{nothing, QStringLiteral("◊?"), QStringLiteral("ƒ"), QStringLiteral(":d"), QStringLiteral("＜ー＞"),
          QStringLiteral(":d")},
         "Interrupted: an unexpected error stopped the work here. Synchronise again."},
        // A volume did not keep the copies' permissions: nothing went wrong.
        {{nothing, QStringLiteral("◊") + WinMain::SymbDroitsNonGardes, QStringLiteral("ƒ"), QString(),
          QStringLiteral("ー＞"), QStringLiteral(":")},
         "Permissions not kept: this volume cannot keep the permissions of the copied items (access lists included). "
         "The copies are complete; nothing else went wrong."},
        // Whole pairs.
        {{nothing, QStringLiteral("◊¿"), QStringLiteral("ƒ"), QStringLiteral(" ◊ ◊"), QStringLiteral("＜ー＞"),
          QStringLiteral(" ◊ ◊")},
         "Stopped: the folder tree is deeper than the limit. Synchronise a folder further down."},
        {{nothing, QStringLiteral("◊#"), QStringLiteral("ƒ"), QStringLiteral(" ◊ ◊"), QStringLiteral("＜ー＞"),
          QStringLiteral(" ◊ ◊")},
         "Not synchronised: these two folders cannot be synchronised together (missing, the same folder, one inside "
         "the other, or a trash). Choose the folders again."},
        // Codes this program never writes say nothing.
        {{nothing, QStringLiteral("xy"), QString(), QString(), QStringLiteral("ー＞"), QString()}, ""},
    };
    for (const Case& c : cases) {
        // Many cases share a sentence pattern, so the symbols and direction are put into the trace
        // to identify the one that failed.
        SCOPED_TRACE(c.line.symbols.toStdString() + " " + c.line.dir.toStdString());
        EXPECT_EQ(Words(c.line), QString::fromUtf8(c.words));
    }
    // The French defaults say the same, in French.
    EXPECT_EQ(WinLog::LineWords(cases[1].line.code, cases[1].line.symbols, cases[1].line.ext, cases[1].line.src,
                                cases[1].line.dir, cases[1].line.cib, AllSymbols(), QStringLiteral("fr")),
              QStringLiteral("Fait : copier vers la Cible."));
}

// A line of a move of the user's items, of an item it holds or of an item named like ours says,
// by its kind, what became of it and what to do, whatever its symbols and path cells.
TEST_F(EnglishTexts, EachKindOfMoveLineSaysWhatBecameOfIt) {
    const QString nothing = QStringLiteral("NeRienFaire");
    // The line of a move as a whole fills only its target cell, whereas the two lines after it
    // fill only the source cell. Their symbols differ too, yet each expected sentence below
    // depends on the note passed with the line.
    const JournalLine folder{nothing, QStringLiteral("•") + WinMain::SymbDeplacement, QStringLiteral("ƒ"), QString(),
                             QStringLiteral("ー＞"), QStringLiteral(":Photos:")};
    const JournalLine item{nothing, QStringLiteral("#") + WinMain::SymbDeplacement, QString(),
                           QStringLiteral(":Photos:docs"), QStringLiteral("＜ー"), QString()};
    const JournalLine reserved{nothing, QStringLiteral("◊#"), QString(), QStringLiteral(":.~velutra-tmp~mine"),
                               QStringLiteral("#"), QString()};
    struct Case {
        // The cases hold references, so the three lines above have to be declared before the array
        // and outlive it.
        const JournalLine& line;
        JournalNote note;
        const char* words;
    };
    const Case cases[] = {
        {folder, JournalNote::MoveFinished, "A move of items interrupted here was finished: every item is in its place."},
        {folder, JournalNote::MoveFailed,
         "A move of items interrupted here could not be finished: its items stay where they are."},
        {folder, JournalNote::RecordRemoved,
         "A move record found here is damaged or was not written by this program: it was removed without being "
         "followed. Nothing was moved; an item it held is shown again, on a line of its own."},
        {folder, JournalNote::MoveToFinish,
         "A move of items was interrupted here: a real run will finish it. Nothing was changed."},
        {folder, JournalNote::RecordToRemove,
         "A move record found here is damaged or was not written by this program: a real run will remove it without "
         "following it. Nothing was changed."},
        {item, JournalNote::HeldShown,
         "This item was held by an interrupted move that no usable record explains: it has a visible name again, "
         "chosen by this program. Check it, then give it the name you want on one side only."},
        {item, JournalNote::HeldNotShown,
         "This item is held by an interrupted move that no usable record explains, and could not be given a visible "
         "name again. Check the permissions of its folder, then synchronise again."},
        {item, JournalNote::HeldToShow,
         "This item is held by an interrupted move that no usable record explains: a real run will give it a visible "
         "name again. Nothing was changed."},
        {item, JournalNote::ElsewhereWaits,
         "A move begun on another computer waits here: the items it concerns are left as they are. Finish it on the "
         "computer where it began, or by hand."},
        {item, JournalNote::OtherAccountWaits,
         "A move begun by another account waits here: the items it concerns are left as they are. That account's "
         "next run will finish it."},
        {item, JournalNote::NameHeldBack,
         "Left alone: an unfinished move begun on another computer holds this name back. Nothing was copied or "
         "deleted under this name. Finish the move on the computer where it began, or by hand."},
        {reserved, JournalNote::Reserved,
         "Left alone: this item bears a name this program keeps for its own items (temporary copies, move records), "
         "without being one of them. It was neither copied nor deleted. If it is yours, rename it."},
    };
    // Gathers the sentences of both languages, so that two kinds sharing one text would show up in
    // the final count.
    QSet<QString> said;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        const JournalLine& l = c.line;
        // The failure and the date are given their neutral values only because the note comes
        // after them in the parameter list.
        const QString english = WinLog::LineWords(l.code, l.symbols, l.ext, l.src, l.dir, l.cib, AllSymbols(),
                                                  QStringLiteral("en"), CopyFailure::Unknown, std::nullopt, c.note);
        const QString french = WinLog::LineWords(l.code, l.symbols, l.ext, l.src, l.dir, l.cib, AllSymbols(),
                                                 QStringLiteral("fr"), CopyFailure::Unknown, std::nullopt, c.note);
        EXPECT_EQ(english, QString::fromUtf8(c.words));
        EXPECT_FALSE(french.isEmpty());
        // Equal texts would mean that one language had fallen back on the other, which a check for
        // non-empty text alone would miss.
        EXPECT_NE(french, english);
        said << english << french;
    }
    // Twelve kinds in two languages make 24 different sentences; one repeated text would bring the
    // set down to 23.
    EXPECT_EQ(said.size(), 2 * int(std::size(cases)));
    // In French, as the defaults say it.
    EXPECT_EQ(WinLog::LineWords(item.code, item.symbols, item.ext, item.src, item.dir, item.cib, AllSymbols(),
                                QStringLiteral("fr"), CopyFailure::Unknown, std::nullopt, JournalNote::ElsewhereWaits),
              QString::fromUtf8("Un déplacement commencé sur un autre ordinateur attend ici : les éléments qu'il "
                                "concerne sont laissés tels quels. Achevez-le sur l'ordinateur où il a commencé, ou à "
                                "la main."));
    // A line of a move whose kind is unknown claims nothing.
    EXPECT_EQ(Words(folder), QString());
}

// A failed copy says which side refused it and what to do, where the error it met tells.
TEST_F(EnglishTexts, AFailedCopySaysWhySideAndWhat) {
    // The two lines run in opposite directions: the copy goes to the target and the replacement to
    // the source. The sentences must therefore name the side from the direction, while the failure
    // reason names the item or folder by its part in the copy.
    const JournalLine copy{QStringLiteral("NeRienFaire"), QStringLiteral("#+"), QStringLiteral(".txt"),
                           QStringLiteral(":a.txt"), QStringLiteral("ー＞"), QStringLiteral(":")};
    const JournalLine replace{QStringLiteral("NeRienFaire"), QStringLiteral("#≠"), QStringLiteral(".txt"),
                              QStringLiteral(":a.txt"), QStringLiteral("＜ー"), QStringLiteral(":a.txt")};
    // The failure is what the copy noted when it stopped. It changes the advice in the second half
    // of the sentence, and the first half still comes from the symbols and the direction.
    struct Case {
        const JournalLine& line;
        CopyFailure failure;
        const char* words;
    };
    // The last case is the fallback: with Unknown the sentence names no cause and lists everything
    // worth checking, the disk, its space and the permissions.
    const Case cases[] = {
        {copy, CopyFailure::SourceUnreadable,
         "Failed: copy to the target. The item to copy cannot be read: check its permissions, then synchronise again."},
        {copy, CopyFailure::TargetNotWritable,
         "Failed: copy to the target. The folder it goes into does not allow writing: check its permissions and that "
         "its disk is not read-only, then synchronise again."},
        {replace, CopyFailure::DiskFull,
         "Failed: replace in the source. The disk it goes to is full: free some space, then synchronise again."},
        {copy, CopyFailure::Unknown,
         "Failed: copy to the target. Check the disk, its free space and the permissions, then synchronise again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        const JournalLine& l = c.line;
        EXPECT_EQ(WinLog::LineWords(l.code, l.symbols, l.ext, l.src, l.dir, l.cib, AllSymbols(), QStringLiteral("en"),
                                    c.failure),
                  QString::fromUtf8(c.words));
    }
    // A line that did not fail says what it says whatever was noted for it.
    EXPECT_EQ(WinLog::LineWords(copy.code, QStringLiteral("•+"), copy.ext, copy.src, copy.dir, copy.cib, AllSymbols(),
                                QStringLiteral("en"), CopyFailure::DiskFull),
              QStringLiteral("Done: copy to the target."));
    // Even a disk that left, given with its name, must not turn a finished copy into a failure.
    // The null date and the None note fill the parameters between the failure and the disk name.
    EXPECT_EQ(WinLog::LineWords(copy.code, QStringLiteral("•+"), copy.ext, copy.src, copy.dir, copy.cib, AllSymbols(),
                                QStringLiteral("en"), CopyFailure::DiskLeft, std::nullopt, JournalNote::None,
                                QStringLiteral("STICK")),
              QStringLiteral("Done: copy to the target."));
}

// Whatever a failed line did, a disk that left during the run is named as why, in either language.
TEST_F(EnglishTexts, ALineThatFailedForADiskThatLeftNamesTheDisk) {
    const QString nothing = QStringLiteral("NeRienFaire");
    // A failed copy, a failed replacement, a failed deletion and a folder that could not be read.
    // The first three have "#" as their first symbol and the last has it as its second, so both
    // places must count as a failure here.
    const JournalLine lines[] = {
        {nothing, QStringLiteral("#+"), QStringLiteral(".txt"), QStringLiteral(":a.txt"), QStringLiteral("ー＞"),
         QStringLiteral(":")},
        {nothing, QStringLiteral("#≠"), QStringLiteral(".txt"), QStringLiteral(":a.txt"), QStringLiteral("＜ー"),
         QStringLiteral(":a.txt")},
        {nothing, QStringLiteral("#-"), QStringLiteral(".txt"), QString(), QStringLiteral("―⊠"), QStringLiteral(":a.txt")},
        {nothing, QStringLiteral("◊#"), QStringLiteral("ƒ"), QStringLiteral(":sub:"), QStringLiteral("＜ー＞"),
         QStringLiteral(":sub:")},
    };
    for (const JournalLine& l : lines) {
        SCOPED_TRACE(l.symbols.toStdString());
        // One sentence per language serves all four lines: the departed disk replaces the action
        // and the side altogether, so neither appears in the expected text.
        for (const auto& [language, words] :
             {std::pair{"en", "The disk “STICK” was disconnected during the run: plug it in again, then synchronise again."},
              std::pair{"fr", "Le disque “STICK” a été déconnecté pendant la synchronisation : rebranchez-le, puis "
                              "synchronisez à nouveau."}})
            EXPECT_EQ(WinLog::LineWords(l.code, l.symbols, l.ext, l.src, l.dir, l.cib, AllSymbols(),
                                        QString::fromLatin1(language), CopyFailure::DiskLeft, std::nullopt,
                                        JournalNote::None, QStringLiteral("STICK")),
                      QString::fromUtf8(words));
    }
}

// A batch configuration whose folder has gone: the line names the first missing folder by its
// A pair left uncompared for a date in the future names that side and that date, in local time,
// and never says a date could not be read: both dates were.
TEST_F(EnglishTexts, ADateInTheFutureIsNamedWithItsSide) {
    // The sentence shows local time, so the zone is fixed to UTC for the expected text to hold on
    // any machine. The old value is kept because the environment belongs to the whole process.
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "UTC");
    ::tzset();
    // A "#5" direction cell normally leads to the sentence about an unreadable date. Here it shows
    // that a noted future date takes precedence over that reading.
    const JournalLine line{QStringLiteral("NeRienFaire"), QStringLiteral("◊#"), QStringLiteral(".jpg"),
                           QStringLiteral(":a.jpg"), QStringLiteral("#5\u29D6\uFE0E\uFE0E\u29D7"),
                           QStringLiteral(":a.jpg")};
    const auto words = [&line](const char* language, bool target) {
        // 4102444800 seconds after 1970 is midnight on 1 January 2100 in UTC, and 3661 more is one
        // hour, one minute and one second, hence 01:01:01. Three different units would reveal a
        // lost or shifted part of the time, except that all three are 1.
        return WinLog::LineWords(line.code, line.symbols, line.ext, line.src, line.dir, line.cib, AllSymbols(),
                                 QString::fromLatin1(language), CopyFailure::Unknown,
                                 FutureDate{target, 4102444800 + 3661});
    };
    // False names the source and true the target. The line is the same in both calls, so the side
    // comes from the noted date and not from the direction cell.
    EXPECT_EQ(words("en", false),
              QStringLiteral("Not compared: the modification date of the Source item (2100-01-01 01:01:01) lies in the "
                             "future. Check the clock of the device or computer that wrote it, then correct the item's "
                             "date."));
    EXPECT_EQ(words("fr", true),
              QString::fromUtf8("Non comparé : la date de modification de l'élément de la Cible (2100-01-01 01:01:01) "
                                "est dans le futur. Vérifiez l'horloge de l'appareil ou de l'ordinateur qui l'a écrit, "
                                "puis corrigez la date de l'élément."));
    // qgetenv returns a null array for a variable that was not set, which differs from one set to
    // nothing. Unsetting it in that case restores the exact former state, and tzset makes the C
    // library read it again.
    if (zone.isNull()) qunsetenv("TZ");
    else qputenv("TZ", zone);
    ::tzset();
}

// path on this system.
TEST_F(EnglishTexts, APairNotRunNamesItsMissingFolder) {
    // LineWords looks at the disk to find which folder is missing, so this test needs one folder
    // that exists and one that does not.
    testsupport::TempDir tmp;
    // Writing a file into "here" is what makes that folder exist; "gone" is named below but not
    // created.
    testsupport::writeFile(tmp / "here/.keep", "");
    // AbsPath_f gives the colon-separated form used in the journal. The parent's path ends with a
    // colon, so the missing folder's path is made by appending "gone:" to it. The expected
    // sentences show the same place with slashes.
    const QString here = Fncts::AbsPath_f(FolderItem(tmp.qpath() + QStringLiteral("/here")), true);
    const QString gone = Fncts::AbsPath_f(FolderItem(tmp.qpath()), true) + QStringLiteral("gone:");
    // The cell of a whole pair holds a name between two marks and then the folder. The " ◊ ◊"
    // cells used earlier have no folder after the marks and therefore lead to the general
    // sentence.
    const auto cell = [](const QString& folder) { return QStringLiteral(" ◊ Photos ◊  ") + folder; };
    const QString nothing = QStringLiteral("NeRienFaire");
    // The missing folder stands in the source cell here and in the target cell in the next check,
    // and the first word of the sentence has to follow.
    EXPECT_EQ(Words({nothing, QStringLiteral("◊#"), QStringLiteral("ƒ"), cell(gone), QStringLiteral("＜ー＞"), cell(here)}),
              QStringLiteral("Source folder not found: ") + tmp.qpath() +
                  QStringLiteral("/gone. Connect its disk or choose the folder again."));
    EXPECT_EQ(Words({nothing, QStringLiteral("◊#"), QStringLiteral("ƒ"), cell(here), QStringLiteral("＜ー＞"), cell(gone)}),
              QStringLiteral("Target folder not found: ") + tmp.qpath() +
                  QStringLiteral("/gone. Connect its disk or choose the folder again."));
    // When both folders exist there is no missing one to name, so the general sentence returns.
    // Only its start is compared, since its full wording is checked with the other kinds of line.
    EXPECT_TRUE(Words({nothing, QStringLiteral("◊#"), QStringLiteral("ƒ"), cell(here), QStringLiteral("＜ー＞"), cell(here)})
                    .startsWith(QStringLiteral("Not synchronised: these two folders")));
    // As a batch's line names them: Linux paths, and a folder on a disk that is not plugged in by
    // the disk's name and the names below it.
    const QString linuxHere = tmp.qpath() + QStringLiteral("/here"), linuxGone = tmp.qpath() + QStringLiteral("/gone");
    // A path already written with slashes must be shown as it is, with the same advice as the
    // colon form.
    EXPECT_EQ(Words({nothing, QStringLiteral("◊#"), QStringLiteral("ƒ"), cell(linuxHere), QStringLiteral("＜ー＞"),
                     cell(linuxGone)}),
              QStringLiteral("Target folder not found: ") + linuxGone +
                  QStringLiteral(". Connect its disk or choose the folder again."));
    // Said once, in the direction of any mode.
    for (const QString& arrow : {QStringLiteral("＜ー＞"), QStringLiteral("ー＞")}) {
        // "STICK/Backup" is no absolute path: its first name is the disk and the rest lies below
        // it. The advice then names the disk to connect, and both arrows must give the same
        // sentence.
        EXPECT_EQ(Words({nothing, QStringLiteral("◊#"), QStringLiteral("ƒ"), cell(linuxHere), arrow,
                         cell(QStringLiteral("STICK/Backup"))}),
                  QStringLiteral("Target folder not found: STICK/Backup. Connect the disk “STICK” or choose the folder "
                                 "again."));
        // A cell holding only "CARD" names the disk itself, so the folder and the disk in the
        // sentence are the same word.
        EXPECT_EQ(Words({nothing, QStringLiteral("◊#"), QStringLiteral("ƒ"), cell(QStringLiteral("CARD")), arrow,
                         cell(linuxHere)}),
                  QStringLiteral("Source folder not found: CARD. Connect the disk “CARD” or choose the folder again."));
    }
}

// A row's words read the date in the future its line noted, and only its line's.
TEST_F(LogWindowTest, ARowLeftForADateInTheFutureSaysSo) {
    // RowWords works from the main window's symbol table, so it is given the list that the
    // expected sentences are built with.
    WinMain()->TabSymb = AllSymbols();
    const JournalLine line{QStringLiteral("NeRienFaire"), QStringLiteral("◊#"), QStringLiteral(".jpg"),
                           QStringLiteral(":a.jpg"), QStringLiteral("#5\u29D6\uFE0E\uFE0E\u29D7"),
                           QStringLiteral(":a.jpg")};
    // Two identical lines leave the noted date as the only possible cause of a difference between
    // their rows.
    SetJournal({line, line});
    {
        // The lock covers only the change to the notes; the block ends before the window is shown
        // and starts reading the journal.
        std::lock_guard lock(app().JournalMutex);
        // The key is the 0-based journal index, so the date belongs to row 1 and row 0 must know
        // nothing of it.
        app().LogDateFutur.insert_or_assign(1, FutureDate{true, 4102444800});
    }
    w->Show();
    w->ListBoxLog->SetEnabled(true);
    // The window fills its list once shown and enabled. The test stops here if the rows do not
    // arrive, as everything after it reads them.
    ASSERT_TRUE(testsupport::waitFor([this] { return w->ListBoxLog->model()->rowCount() == 2; }));
    // Builds the expectation with the same function, so that this test checks which date a row is
    // given and not the wording.
    const auto words = [&line](const std::optional<FutureDate>& future) {
        return WinLog::LineWords(line.code, line.symbols, line.ext, line.src, line.dir, line.cib, AllSymbols(),
                                 QString(), CopyFailure::Unknown, future);
    };
    EXPECT_EQ(w->RowWords(1), words(FutureDate{true, 4102444800}));
    EXPECT_EQ(w->RowWords(0), words(std::nullopt));
    // Without this check both comparisons above could pass on one and the same sentence, with the
    // date ignored.
    EXPECT_NE(w->RowWords(0), w->RowWords(1));
    // A date the other side cannot hold is told as such, not as one in the future.
    EXPECT_EQ(words(FutureDate{false, 169776000, true}),
              Localisation::Insert(Localisation::Txt_LogDateNonGardee(),
                                   {Localisation::GrBoxSource(), DateTime::FromSecondsFrom1970(169776000).SQLDateTime()}));
}

// The words reach the user: as the help tag of a row's cells other than its paths, in the path
// field once the row is selected, and the header's counts are named in its help tag. The window
// with a selected row is written as log-words-light.png and log-words-dark.png for a look by eye.
TEST_F(LogWindowTest, ARowSaysInWordsWhatHappenedToIt) {
    // The help tags and the path field take their words from this table, so it must match the one
    // passed to LineWords below.
    WinMain()->TabSymb = AllSymbols();
    const JournalLine refused{QStringLiteral("NeRienFaire"), QStringLiteral("◊#"), QStringLiteral(".jpg"),
                              QStringLiteral(":Photos:a.jpg"), QStringLiteral("ー＞"), QStringLiteral(":Photos:")};
    const JournalLine copied{QStringLiteral("NeRienFaire"), QStringLiteral("•+"), QStringLiteral(".jpg"),
                             QStringLiteral(":Photos:b.jpg"), QStringLiteral("ー＞"), QStringLiteral(":Photos:")};
    // The refused line sits between two finished ones, so an answer taken from the row above or
    // below would read differently.
    SetJournal({copied, refused, copied});
    w->Show();
    w->ListBoxLog->SetEnabled(true);
    ASSERT_TRUE(testsupport::waitFor([this] { return w->ListBoxLog->model()->rowCount() == 3; }));
    // Pending layout and paint events are handled first, because the helpers below place the
    // pointer from the cells' rectangles.
    QCoreApplication::processEvents();
    const QString words = WinLog::LineWords(refused.code, refused.symbols, refused.ext, refused.src, refused.dir,
                                            refused.cib, AllSymbols());
    // An empty sentence would let later comparisons pass with nothing shown at all.
    ASSERT_FALSE(words.isEmpty());
    EXPECT_NE(words, WinLog::LineWords(copied.code, copied.symbols, copied.ext, copied.src, copied.dir, copied.cib,
                                       AllSymbols()));

    // Sends the view the event Qt sends when the pointer rests on a cell. sendEvent returns after
    // the event has been handled, so the tag's text can be read straight away.
    const auto tooltipAt = [this](int row, int column) {
        const QRect cell = w->ListBoxLog->visualRect(w->ListBoxLog->model()->index(row, column));
        QHelpEvent help(QEvent::ToolTip, cell.center(), w->ListBoxLog->viewport()->mapToGlobal(cell.center()));
        QCoreApplication::sendEvent(w->ListBoxLog->viewport(), &help);
        const QString text = QToolTip::text();
        // The tag is hidden after each reading, so a cell that shows none cannot be credited with
        // the text of the one before.
        QToolTip::hideText();
        return text;
    };
    // Columns 4 and 6 hold the paths and keep their own tags, so they are left out here.
    for (int column : {1, 2, 3, 5}) EXPECT_EQ(tooltipAt(1, column), words) << column;
    // A failed copy's row tells why, from what its copy noted for its line.
    {
        std::lock_guard lock(app().JournalMutex);
        app().JournCol3.set(2, QStringLiteral("#+"));
        app().LogEchecCopie.insert_or_assign(2, CopyFailure::SourceUnreadable);
    }
    EXPECT_EQ(tooltipAt(2, 2), WinLog::LineWords(copied.code, QStringLiteral("#+"), copied.ext, copied.src, copied.dir,
                                                 copied.cib, AllSymbols(), QString(), CopyFailure::SourceUnreadable));
    // The same line without a reason gives the general advice. The two must differ, or the noted
    // cause would not have reached the user.
    EXPECT_NE(tooltipAt(2, 2), WinLog::LineWords(copied.code, QStringLiteral("#+"), copied.ext, copied.src,
                                                 copied.dir, copied.cib, AllSymbols()));
    {
        std::lock_guard lock(app().JournalMutex);
        app().JournCol3.set(2, copied.symbols);
        app().LogEchecCopie.clear();
    }
    EXPECT_EQ(tooltipAt(1, 4), QStringLiteral("/r/src/Photos/a.jpg"));  // a path cell keeps its whole path

    // The user selects the row: the path field says what happened to it, and keeps saying it
    // while the pointer moves over the row's symbols.
    EXPECT_EQ(w->EditFieldPath->Text(), Localisation::EditFieldPath_Note());
    // Selecting through the selection model changes the path field without a simulated click. The
    // Rows flag selects the whole row from one index, and ClearAndSelect drops any earlier
    // selection.
    w->ListBoxLog->selectionModel()->select(w->ListBoxLog->model()->index(1, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(w->EditFieldPath->Text(), words);
    // The pointer over a cell, in the list's coordinates.
    const auto moveOver = [this](int row, int column) {
        // The handler expects coordinates of the list widget, while visualRect answers in those of
        // its viewport. mapTo adds the offset between them, without which the pointer could land
        // on another row.
        const QRect cell = w->ListBoxLog->visualRect(w->ListBoxLog->model()->index(row, column));
        const QPoint at = w->ListBoxLog->viewport()->mapTo(w->ListBoxLog, cell.center());
        w->ListBoxLog_MouseMove(at.x(), at.y());
    };
    moveOver(1, 2);
    EXPECT_EQ(w->EditFieldPath->Text(), words);
    // Row 2 is not selected, so its symbols bring back the default note; returning to the selected
    // row brings its words back.
    moveOver(2, 2);
    EXPECT_EQ(w->EditFieldPath->Text(), Localisation::EditFieldPath_Note());
    moveOver(1, 5);
    EXPECT_EQ(w->EditFieldPath->Text(), words);

    // The header's counts and symbols, in words.
    EXPECT_TRUE(w->TextAreaLog->Tooltip().startsWith(Localisation::TextAreaLog_Comptes_HT().section(u'¿', 0, 0)));
    // The counts text has an insertion mark where the header's own help text goes. The start is
    // compared up to that mark, then the inserted text is looked for, and finally no mark may be
    // left over.
    EXPECT_TRUE(w->TextAreaLog->Tooltip().contains(app().JournalD_HT));
    EXPECT_FALSE(w->TextAreaLog->Tooltip().contains(Localisation::InsertionMark()));

    EXPECT_TRUE(testsupport::saveLightAndDark(w, QStringLiteral("log-words")));
}

// The line that says a volume did not keep the copies' permissions has its own mark, never the
// unexpected error's, and says what happened. The window with that row selected is written as
// log-permissions-light.png and log-permissions-dark.png.
TEST_F(LogWindowTest, ThePermissionsNoteSaysWhatItIs) {
    // The mark for permissions is not in this table, so the window has to recognise it without
    // help from the list.
    WinMain()->TabSymb = AllSymbols();
    const JournalLine copied{QStringLiteral("NeRienFaire"), QStringLiteral("•+"), QStringLiteral(".jpg"),
                             QStringLiteral(":Photos:b.jpg"), QStringLiteral("ー＞"), QStringLiteral(":Photos:")};
    // The line concerns a whole folder, so it has a target cell and an empty source cell. It
    // starts with "◊" like a line not carried out, and the second symbol alone makes it a mere
    // notice.
    const JournalLine note{QStringLiteral("NeRienFaire"), QStringLiteral("◊") + WinMain::SymbDroitsNonGardes,
                           QStringLiteral("ƒ"), QString(), QStringLiteral("ー＞"), QStringLiteral(":Photos:")};
    SetJournal({copied, note, copied});
    w->Show();
    w->ListBoxLog->SetEnabled(true);
    ASSERT_TRUE(testsupport::waitFor([this] { return w->ListBoxLog->model()->rowCount() == 3; }));
    QCoreApplication::processEvents();
    // The mark shows as "*" in the symbol cell, and the colour rule gives it the orange of a
    // warning and not the red of an error.
    EXPECT_EQ(w->ListBoxLog->CellTextAt(1, 2), QStringLiteral("◊*"));
    EXPECT_EQ(WinLog::SymbolColour(w->ListBoxLog->CellTextAt(1, 2), AllSymbols(), false), QColor(0xFF, 0x7F, 0));
    // A log saved in any encoding keeps the mark: ASCII holds it.
    const TextEncoding ascii(0x600, QStringLiteral("ASCII"), QStringLiteral("US-ASCII"), "ASCII");
    // Representable hands the mark back unchanged, which means that no character was lost or
    // replaced on the way to ASCII.
    EXPECT_EQ(ascii.Representable(WinMain::SymbDroitsNonGardes), WinMain::SymbDroitsNonGardes);
    // Only the middle row is selected, so the path field shows the notice and not the words of the
    // copies around it.
    w->ListBoxLog->selectionModel()->select(w->ListBoxLog->model()->index(1, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(w->EditFieldPath->Text(), Localisation::Txt_LogDroitsNonGardes());
    // Says outright that the notice must not read like the unexpected error, even if the texts
    // were edited later.
    EXPECT_NE(w->EditFieldPath->Text(), Localisation::Txt_LogInattendu());
    EXPECT_TRUE(testsupport::saveLightAndDark(w, QStringLiteral("log-permissions")));
}

// Each row of a move says its own words, from its line's kind, in the path field and its help
// tag; its path cells show only a path. The window with such a row selected is written as
// log-moves-light.png and log-moves-dark.png.
TEST_F(LogWindowTest, EachRowOfAMoveSaysItsOwnWords) {
    // Sets the table before the rows are filled, so that the words of rows and notes are built
    // from the same symbols.
    WinMain()->TabSymb = AllSymbols();
    const QString nothing = QStringLiteral("NeRienFaire");
    const QString move = WinMain::SymbDeplacement;
    SetJournal({
        {nothing, QStringLiteral("•+"), QStringLiteral(".jpg"), QStringLiteral(":Photos:b.jpg"), QStringLiteral("ー＞"),
         QStringLiteral(":Photos:")},
        {nothing, QStringLiteral("•") + move, QStringLiteral("ƒ"), QString(), QStringLiteral("ー＞"),
         QStringLiteral(":Photos:")},
        {nothing, QStringLiteral("#") + move, QStringLiteral("ƒ"), QString(), QStringLiteral("ー＞"),
         QStringLiteral(":Photos:")},
        {nothing, QStringLiteral("#") + move, QStringLiteral("ƒ"), QStringLiteral(":Photos:Docs~1:"),
         QStringLiteral("＜ー"), QString()},
        {nothing, QStringLiteral("◊") + move, QStringLiteral("ƒ"), QStringLiteral(":Photos:.~velutra-held~x:"),
         QStringLiteral("＜ー"), QString()},
        {nothing, QStringLiteral("◊#"), QString(), QStringLiteral(":Photos:.~velutra-tmp~mine"), QStringLiteral("#"),
         QString()},
        {nothing, QStringLiteral("◊") + WinMain::SymbDroitsNonGardes, QStringLiteral("ƒ"), QString(),
         QStringLiteral("ー＞"), QStringLiteral(":Photos:")},
    });
    // j serves both as journal index and as row, which holds because the list is still in entry
    // order. The column is 6 when the line has a target path and 4 when it has a source path.
    struct Row {
        int j;
        JournalNote note;
        int column;  // its path cell
        const char* path;
    };
    // The expected paths are the journal's with the outer colons dropped and the inner ones turned
    // into slashes: ":Photos:Docs~1:" becomes "Photos/Docs~1".
    const Row notes[] = {{1, JournalNote::MoveFinished, 6, "Photos"},
                         {2, JournalNote::RecordRemoved, 6, "Photos"},
                         {3, JournalNote::HeldShown, 4, "Photos/Docs~1"},
                         {4, JournalNote::ElsewhereWaits, 4, "Photos/.~velutra-held~x"},
                         {5, JournalNote::Reserved, 4, "Photos/.~velutra-tmp~mine"}};
    {
        // The notes are stored before the window is shown, under the lock that guards the journal,
        // so the rows find them at their first reading.
        std::lock_guard lock(app().JournalMutex);
        for (const Row& r : notes) app().LogNote.insert_or_assign(r.j, r.note);
    }
    w->Show();
    w->ListBoxLog->SetEnabled(true);
    ASSERT_TRUE(testsupport::waitFor([this] { return w->ListBoxLog->model()->rowCount() == 7; }));
    QCoreApplication::processEvents();
    // All cells of the line are left empty on purpose: the sentence must come from the note alone,
    // whatever the row's symbols and paths are.
    const auto noteWords = [](JournalNote note) {
        return WinLog::LineWords(QString(), QString(), QString(), QString(), QString(), QString(), AllSymbols(),
                                 QString(), CopyFailure::Unknown, std::nullopt, note);
    };
    QSet<QString> said;
    for (const Row& r : notes) {
        SCOPED_TRACE(r.j);
        EXPECT_EQ(w->RowWords(r.j), noteWords(r.note));
        said << w->RowWords(r.j);
        // The path cells hold a path, nothing more.
        EXPECT_EQ(w->ListBoxLog->CellTextAt(r.j, r.column), QString::fromUtf8(r.path));
        // Each of these lines has one path, so the opposite path cell must stay empty and not
        // repeat it or show the words.
        EXPECT_EQ(w->ListBoxLog->CellTextAt(r.j, r.column == 4 ? 6 : 4), QString());
    }
    // Five rows must give five different sentences; a note read from the wrong line would make two
    // of them equal.
    EXPECT_EQ(said.size(), int(std::size(notes)));
    EXPECT_EQ(w->RowWords(6), Localisation::Txt_LogDroitsNonGardes());
    EXPECT_EQ(w->ListBoxLog->CellTextAt(6, 6), QStringLiteral("Photos"));

    // Asks for the tag by sending a help event to the middle of the cell, then hides it so that
    // the next reading starts clean.
    const auto tooltipAt = [this](int row, int column) {
        const QRect cell = w->ListBoxLog->visualRect(w->ListBoxLog->model()->index(row, column));
        QHelpEvent help(QEvent::ToolTip, cell.center(), w->ListBoxLog->viewport()->mapToGlobal(cell.center()));
        QCoreApplication::sendEvent(w->ListBoxLog->viewport(), &help);
        const QString text = QToolTip::text();
        QToolTip::hideText();
        return text;
    };
    // The tag of the symbol cell gives the words, while that of the path cell gives the full path
    // under the source root. The cell itself shows only the part below the root.
    EXPECT_EQ(tooltipAt(3, 2), noteWords(JournalNote::HeldShown));
    EXPECT_EQ(tooltipAt(3, 4), QStringLiteral("/r/src/Photos/Docs~1"));
    // Row 3 is selected for the path field check and stays selected for the pictures saved at the
    // end.
    w->ListBoxLog->selectionModel()->select(w->ListBoxLog->model()->index(3, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(w->EditFieldPath->Text(), noteWords(JournalNote::HeldShown));
    EXPECT_TRUE(testsupport::saveLightAndDark(w, QStringLiteral("log-moves")));
}
