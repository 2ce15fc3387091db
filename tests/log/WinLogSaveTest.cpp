/*
 * Checks what pressing the log window's save button puts on disk, which path the application then
 * keeps in FichLog, and which beeps and messages come with it. The fixture pins the legend,
 * version and header text, and answers both kinds of dialog through responders. A test sets up the
 * rows, encoding and chosen path it needs, presses the button, then compares the file with a
 * golden one or takes it apart line by line. The application object outlives a test, so the
 * fixture saves the fields it overwrites and puts them back.
 */
#include "LogTestSupport.h"

#include "common/TestSupport.h"
#include "framework/DesktopPopupMenu.h"
#include "framework/DesktopTextArea.h"
#include "framework/MessageDialog.h"
#include "framework/SaveFileDialog.h"
#include "texts/Localisation.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

namespace {

// Finds the golden files beside this source through __FILE__, so the source tree must still be at
// its compile-time path when the tests run. The slash ending "data/" is the separator before the
// appended name.
QString dataFile(const char* name) {
    return QFileInfo(QString::fromUtf8(__FILE__)).dir().filePath(QStringLiteral("data/")) + QString::fromLatin1(name);
}

// Eight lines joined by seven LFs, with none at the end; the line indexes used further down count
// on this. The "•" of the first line exists in windows-1252 and macintosh but not in ISO-8859-1.
const QString kLegend = QStringLiteral(
    "\t•\t: fait\n\t°\t: pas fait\n\t #\t: erreur\n\t  -\t: effacé\n\t  +\t: copié\n\t  =\t: remplacé\n"
    "\t  <\t: plus ancien\n\t  ~\t: renommé");

class LogSaveTest : public LogWindowTest {
protected:
    void SetUp() override {
        LogWindowTest::SetUp();
        App& a = app();
        savedLegend = a.JournalD_HT;
        savedVersion = a.Version;
        savedFichLog = a.FichLog;
        a.JournalD_HT = kLegend;
        a.Version = QStringLiteral("2.5.6");
        a.CreerEncodPopup(w->PopupEncodSrc);
        w->TextAreaLog->SetText(QStringLiteral("Terminé : 0 #< / 2 / 5"));
        target = dir.qpath() + QStringLiteral("/Journal Sync.txt");
        // The lambda reads `answer` when the dialog is asked for, not now, so a test can change
        // the chosen path between two presses without installing a new responder.
        SaveFileDialog::SetTestResponder([this](const SaveFileDialog&) { return answer; });
        MessageDialog::SetTestResponder([this](const MessageDialog& d) {
            ++dialogs;
            dialogTexts << d.Message() + u'|' + d.Explanation();
            return 0;
        });
        answer = target;
    }
    void TearDown() override {
        // Both responders hold a pointer to this fixture, so they must be gone before it is
        // destroyed.
        SaveFileDialog::SetTestResponder({});
        MessageDialog::SetTestResponder({});
        app().JournalD_HT = savedLegend;
        app().Version = savedVersion;
        app().FichLog = savedFichLog;
        LogWindowTest::TearDown();
    }

    // Adds the ":b:" row first and the ":a:" row second; the ascending sort on column 4, the
    // source, then shows them the other way round. Row 0 afterwards is therefore the one added
    // with number 11.
    void TwoRowsSortedBySource() {
        w->FaireLigne(QStringLiteral("Copier"), 0, QStringLiteral("°+"), QStringLiteral("txt"),
                      QStringLiteral(":b:été.txt"), QStringLiteral(">"), QStringLiteral(":b:été.txt"));
        w->FaireLigne(QStringLiteral("NeRienFaire"), 11, QStringLiteral("•="), QString(), QStringLiteral(":a:Élan"),
                      QStringLiteral("<"), QStringLiteral(":a:Élan"));
        w->ListBoxLog->SetCellCheckBoxValueAt(0, 0, true);  // leaves no trace in the file
        w->ListBoxLog->SetSortingColumn(4);
        w->ListBoxLog->SetColumnSortDirectionAt(4, DesktopListBox::Ascending);
        w->ListBoxLog->Sort();
    }

    // Relies on the popup's rows and EncodFichAt sharing the same index. FAIL leaves only this
    // helper: the calling test is marked failed but goes on with the encoding selected before.
    void SelectEncoding(const QString& internetName) {
        for (int r = 0; r < w->PopupEncodSrc->RowCount(); ++r) {
            if (app().EncodFichAt(r).InternetName().compare(internetName, Qt::CaseInsensitive) == 0) {
                w->PopupEncodSrc->SetSelectedRowIndex(r);
                return;
            }
        }
        FAIL() << "no encoding " << internetName.toStdString();
    }

    testsupport::TempDir dir;
    QString target;
    // Path the save dialog returns; a null string acts as Cancel.
    QString answer;
    int dialogs = 0;
    QStringList dialogTexts;  // message|explanation
    QString savedLegend, savedVersion;
    FolderItem savedFichLog;
};

}  // namespace

TEST_F(LogSaveTest, WritesTheGoldenFileInEachEncodingOverAnOldFile) {
    struct Case {
        const char* encoding;
        const char* golden;
    };
    for (const Case& c : {Case{"UTF-8", "log-utf8.txt"}, Case{"windows-1252", "log-windows-1252.txt"},
                          Case{"macintosh", "log-macroman.txt"}}) {
        SCOPED_TRACE(c.encoding);
        // The list is filled again on each pass, so the rows of the previous encoding have to go
        // first.
        w->ListBoxLog->RemoveAllRows();
        TwoRowsSortedBySource();
        SelectEncoding(QString::fromLatin1(c.encoding));
        // Puts known content in the way on each pass, so the press must replace a file, and the
        // previous encoding's output cannot pass for this one's.
        testsupport::writeFile(target.toStdString(), "old content");
        w->PushButtEnregF_Pressed();
        EXPECT_EQ(testsupport::readFile(target.toStdString()), testsupport::readFile(dataFile(c.golden).toStdString()));
        EXPECT_EQ(app().FichLog.NativePath(), target);
    }
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(beeps, 0);
}

// The eleven are eight legend lines, the title, the header and an empty line. No encoding is
// selected, so the popup's initial choice must give the UTF-8 golden file.
TEST_F(LogSaveTest, AnEmptyListGivesElevenLines) {
    w->PushButtEnregF_Pressed();
    EXPECT_EQ(testsupport::readFile(target.toStdString()),
              testsupport::readFile(dataFile("log-empty-utf8.txt").toStdString()));
}

// Every offered encoding saves: a sign the encoding has under another code is written as its
// own, a character it lacks becomes a visible "?", and one message says how many lines lost one.
TEST_F(LogSaveTest, AnEncodingThatLacksCharactersSavesVisibleReplacementsAndCountsTheLines) {
    struct Case {
        const char* encoding;
        const char* symbols;      // status cell of the first row shown
        QByteArray written;       // that cell's bytes in the file
        bool bulletHeld;          // the legend's "•"
        int linesWithLoss;
        const char* said;         // the message's count, in the singular for one line
    };
    // Lines are counted, not characters: "◊≠" loses two signs in windows-1252 yet counts as 1.
    // ISO-8859-1 gives 2 because the legend's first line loses its "•" as well.
    const Case cases[] = {
        {"windows-1252", "◊≠", "??", true, 1, "1 ligne contenait "},
        {"ISO-8859-1", "◊≠", "??", false, 2, "2 lignes contenaient "},
        {"macintosh", "∆≠◊≈", "\xC6\xAD\xD7\xC5", true, 0, ""},
        {"macintosh", "∆😀", "\xC6?", true, 1, "1 ligne contenait "},  // one character outside the basic plane, one "?"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.encoding) + " " + c.symbols);
        messages.clear();
        w->ListBoxLog->RemoveAllRows();
        TwoRowsSortedBySource();
        w->ListBoxLog->SetCellTextAt(0, 2, QString::fromUtf8(c.symbols));
        SelectEncoding(QString::fromLatin1(c.encoding));
        testsupport::writeFile(target.toStdString(), "old content");
        w->PushButtEnregF_Pressed();
        const QByteArray file = QByteArray::fromStdString(testsupport::readFile(target.toStdString()));
        const QList<QByteArray> lines = file.split('\n');
        ASSERT_EQ(lines.size(), 14);  // 8 legend lines, title, header, empty line, two rows, after the last LF
        // Indexes 0 to 7 are the legend, 8 the title, 9 the header and 10 the empty line, so 11 is
        // the first row shown. Its number 11 is written as 12. The tab on each side pins the whole
        // cell, so one "?" too many or too few fails.
        EXPECT_TRUE(lines[11].startsWith("12 \t" + c.written + "\t")) << lines[11].toStdString();
        EXPECT_EQ(lines[0].startsWith("\t?\t"), !c.bulletHeld);
        EXPECT_EQ(app().FichLog.NativePath(), target);
        if (c.linesWithLoss == 0) {
            EXPECT_TRUE(messages.isEmpty());
        } else {
            ASSERT_EQ(messages.size(), 1);
            EXPECT_TRUE(messages[0].startsWith(QStringLiteral("‡Journal enregistré. ") + QString::fromUtf8(c.said)))
                << messages[0].toStdString();
        }
    }
    EXPECT_EQ(beeps, 0);
}

TEST_F(LogSaveTest, AFolderIsNeverReplacedAndCancelChangesNothing) {
    const QString folder = dir.qpath() + QStringLiteral("/keep");
    QDir().mkpath(folder);
    // A file inside shows that the folder was neither replaced nor emptied.
    testsupport::writeFile((folder + QStringLiteral("/inside.txt")).toStdString(), "mine");
    answer = folder;
    w->PushButtEnregF_Pressed();
    EXPECT_EQ(testsupport::readFile((folder + QStringLiteral("/inside.txt")).toStdString()), "mine");
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(beeps, 1);

    // A known path is stored first, so that a cancel which altered FichLog would show. Nothing in
    // this test has written `target`, so its absence proves that the cancel saved nothing.
    app().FichLog = FolderItem(target);
    answer = QString();
    w->PushButtEnregF_Pressed();
    EXPECT_EQ(app().FichLog.NativePath(), target);
    EXPECT_FALSE(testsupport::onDisk(target.toStdString()));
}

// With no saved log yet, the dialog proposes the name in the documents folder the desktop names,
// else in ~/Documents, else in the home when there is no such folder; the proposal saves as it is.
TEST_F(LogSaveTest, TheProposedNameSavesWhereverTheDocumentsAre) {
    struct Case {
        const char* label;
        const char* userDirs;  // the desktop's folders file; nullptr = none
        const char* make;      // the folder made under the home; nullptr = none
        const char* expected;  // where the file goes, under the home
    };
    const Case cases[] = {
        {"no documents folder", nullptr, nullptr, ""},
        {"~/Documents", nullptr, "Documents", "Documents"},
        {"the desktop's documents folder", "XDG_DOCUMENTS_DIR=\"$HOME/Papiers\"\n", "Papiers", "Papiers"},
        {"the desktop's folder is missing", "XDG_DOCUMENTS_DIR=\"$HOME/Papiers\"\n", nullptr, ""},
    };
    // These variables belong to the whole process and would reach later tests. The loop uses only
    // EXPECT checks, so a failing case still gets to the lines that restore them.
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case has a home of its own, home0 to home3, so no folder made for one case is found
        // by the next.
        const QString home = dir.qpath() + QStringLiteral("/home%1").arg(n++);
        QDir().mkpath(home + QStringLiteral("/.config"));
        if (c.userDirs) testsupport::writeFile((home + QStringLiteral("/.config/user-dirs.dirs")).toStdString(), c.userDirs);
        if (c.make) QDir().mkpath(home + u'/' + QString::fromLatin1(c.make));
        qputenv("HOME", home.toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toLocal8Bit());
        // The previous pass left its saved path here; clearing it brings back the state with no
        // saved log.
        app().FichLog = FolderItem();
        // Accepts the dialog's own proposal and ignores `answer`, so the file lands exactly where
        // the dialog suggested.
        SaveFileDialog::SetTestResponder(
            [](const SaveFileDialog& d) { return QDir(d.InitialFolder()).filePath(d.SuggestedFileName()); });
        w->PushButtEnregF_Pressed();
        const QString expected = QDir(home + u'/' + QString::fromLatin1(c.expected)).filePath(Localisation::DefNomFichLog());
        EXPECT_TRUE(testsupport::onDisk(expected.toStdString())) << expected.toStdString();
        // Both sides are cleaned because an empty `expected` leaves a slash at the end of the home
        // path.
        EXPECT_EQ(QDir::cleanPath(app().FichLog.NativePath()).toStdString(), QDir::cleanPath(expected).toStdString());
    }
    qputenv("HOME", oldHome);
    qputenv("XDG_CONFIG_HOME", oldConfig);
    EXPECT_TRUE(dialogTexts.isEmpty()) << dialogTexts.join(u'\n').toStdString();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();

    // A last log whose folder is gone proposes the documents folder again, not the missing one.
    const QString gone = dir.qpath() + QStringLiteral("/gone");
    app().FichLog = FolderItem(gone + QStringLiteral("/old.txt"));
    QString proposed;
    // Holds a reference to a local, so it may run only during this test's body; TearDown removes
    // it. Returning a null string cancels, so only the proposal is observed. The real environment
    // is back by now, hence the check for an existing folder and not for a given name.
    SaveFileDialog::SetTestResponder([&proposed](const SaveFileDialog& d) {
        proposed = d.InitialFolder();
        return QString();
    });
    w->PushButtEnregF_Pressed();
    EXPECT_FALSE(proposed.isEmpty());
    EXPECT_TRUE(QFileInfo(proposed).isDir()) << proposed.toStdString();
}

// Every failure to save says which path and why, in the system's words, and keeps what was there.
TEST_F(LogSaveTest, EveryFailureNamesThePathAndTheReason) {
    const QString folder = dir.qpath() + QStringLiteral("/keep");
    QDir().mkpath(folder);
    struct Case {
        QString chosen;
        QString message;
        int err;
        int beeps;
    };
    // The first path fails because its parent folder does not exist, the second because it is
    // itself a folder; the two differ in message, system error and number of beeps.
    const Case cases[] = {
        {dir.qpath() + QStringLiteral("/missing/Journal Sync.txt"), Localisation::Txt_EnregJournal_Imposs(), ENOENT, 3},
        {folder, Localisation::Txt_Rempl_Imposs(), EISDIR, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        dialogTexts.clear();
        beeps = 0;
        answer = c.chosen;
        w->PushButtEnregF_Pressed();
        ASSERT_EQ(dialogTexts.size(), 1);
        // Taken from strerror rather than written out, so the comparison follows the system's own
        // wording.
        const QString reason = QString::fromLocal8Bit(std::strerror(c.err));
        // Two insertion marks cut the text into three pieces: the path goes between the first two,
        // the reason between the last two. The size is asserted before the pieces are indexed.
        const QStringList p = Localisation::Txt_CheminRaison().split(Localisation::InsertionMark());
        ASSERT_EQ(p.size(), 3);
        EXPECT_EQ(dialogTexts[0].toStdString(), (c.message + u'|' + p[0] + c.chosen + p[1] + reason + p[2]).toStdString());
        EXPECT_EQ(beeps, c.beeps);
    }
    // Neither failure may leave a trace: the folder is still one, and the missing parent was not
    // created.
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_FALSE(QFileInfo::exists(dir.qpath() + QStringLiteral("/missing")));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}
