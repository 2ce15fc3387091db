/*
 * Checks the table of interface texts, the French and English translation files, and the lookup
 * that joins them. The fixture points the shared resources folder at an empty temporary one, where
 * a lookup ends at the French default; tests then write small translation files there or switch to
 * the shipped ones. Setting the folder also forgets the tables already read, so a file changed
 * after a lookup is not seen until the folder is set again. Other tests follow the assembled
 * messages, the choice of language from the user's locale, and wording rules applied to the
 * shipped texts.
 */
#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "framework/DesktopApplication.h"
#include "core/Exceptions.h"
#include "core/LocalizedStrings.h"
#include "texts/Localisation.h"

#include <QAbstractFileIconProvider>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <map>

// Readable failure output for texts.
void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

const Localisation::Text* find(const QString& name) {
    for (const Localisation::Text& t : Localisation::AllTexts()) {
        if (t.name == name) return &t;
    }
    return nullptr;
}

QString utf8(const char* bytes) {
    return QString::fromUtf8(bytes);
}

// resources/ of the source tree, laid out like the installed share/velutra.
QString sourceResources() {
    return QFileInfo(QString::fromUtf8(__FILE__)).absolutePath() + QStringLiteral("/../../resources");
}

// Every test starts from a resources folder of its own and leaves none behind.
class LocalisationTest : public ::testing::Test {
protected:
    // The folder is empty at first, so until a test writes a translation or picks another folder,
    // a lookup falls through to the French default.
    void SetUp() override { LocalizedStrings::SetResourcesFolderOverride(dir.qpath()); }
    void TearDown() override { LocalizedStrings::SetResourcesFolderOverride(QString()); }
    void writeTranslation(const std::string& language, const std::string& content) {
        testsupport::writeFile(dir / ("translations/" + language + ".txt"), content);
        LocalizedStrings::SetResourcesFolderOverride(dir.qpath());  // forget what was read
    }
    testsupport::TempDir dir;
};

}  // namespace

// The bytes are written here by hand, independently of the table they check.
TEST_F(LocalisationTest, FrenchDefaultsAreByteExact) {
    // Each default opens with the mark ‡, the bytes e2 80 a1, and ¿% (c2 bf and a percent sign)
    // stands where a value goes in. Some literals are cut in two because a \x escape swallows the
    // hex digits that follow it: \xa9 directly followed by the e of compilée would be read as
    // \xa9e, which does not fit in a char.
    const std::pair<const char*, const char*> cases[] = {
        {"Txt_Fin", "\xe2\x80\xa1Termin\xc3\xa9"},
        {"Txt_Attente", "\xe2\x80\xa1\xe2\x80\xa6"},
        {"Btn_J_Ma", "\xe2\x80\xa1M"},
        {"Btn_J_Me", "\xe2\x80\xa1M"},
        {"Txt_AideNonDispo", "\xe2\x80\xa1L'aide n'est pas disponible pour \xc2\xbf%.\nVeuillez lire \xe2\x80\x9c\xc2\xbf%\xe2\x80\x9d.\n \nCette version a \xc3\xa9t\xc3\xa9 compil\xc3\xa9" "e pour \xc2\xbf% avec \xc2\xbf% le \xc2\xbf%."},
        {"Txt_AdejaTextTrash", "\xe2\x80\xa1Le fichier nomm\xc3\xa9 \xe2\x80\x9c\xc2\xbf%\xe2\x80\x9d est d\xc3\xa9j\xc3\xa0 pr\xc3\xa9" "fix\xc3\xa9 avec \xe2\x80\x9c\xc2\xbf%\xe2\x80\x9d.\rSupprimer pr\xc3\xa9" "fixe ?"},
        {"Txt_CarAccept", "\xe2\x80\xa1Vous ne pouvez entrer que \xc2\xbf% caract\xc3\xa8res au maximum, et seulement les caract\xc3\xa8res suivants : "},
        {"ListLog_TitreCol", "\xe2\x80\xa1\xe2\x9c\x93\tNo\t\xe2\x80\xa2\tExt\tSource\t\xe2\x9f\xa8\xe2\x80\x95\xe2\x9f\xa9\tCible\t7"},
        {"ChBoxBatchT_HT", "\xe2\x80\xa1" "Cette fen\xc3\xaatre doit rester ouverte : les r\xc3\xa9glages coch\xc3\xa9s s\xe2\x80\x99" "ex\xc3\xa9" "cuteront au lancement de Velutra puis toutes les \xe2\x80\xa6 minutes"},
        {"Btn_Check_HT", "\xe2\x80\xa1" "Cocher toutes les lignes s\xc3\xa9lectionn\xc3\xa9" "es (Alt clic pour tout d\xc3\xa9" "cocher), s'applique \xc3\xa0 toute la liste si aucune ligne n'est s\xc3\xa9lectionn\xc3\xa9" "e (presser Maj)"},
        {"TextAreaLog_HT", "\xe2\x80\xa1(Ctrl et Alt clic pour remettre les largeurs de colonnes par d\xc3\xa9" "faut)"},
        {"EditFieldPath_Note", "\xe2\x80\xa1" "Clic droit sur un chemin de la liste pour le copier dans le presse-papiers (+ Alt pour le chemin shell) et l'afficher dans le gestionnaire de fichiers par son menu (ou Alt clic)"},
        {"PopupBarreOutils_HT", "\xe2\x80\xa1" "Barre d'outils fen\xc3\xaatre:\rLaisser\rMasquer\rAfficher"},
        {"PopupMenuDelTrash", "\xe2\x80\xa1" "D\xc3\xa9placer les \xc3\xa9l\xc3\xa9ments dans ce dossier\nD\xc3\xa9placer les \xc3\xa9l\xc3\xa9ments dans la corbeille\nEffacer directement les \xc3\xa9l\xc3\xa9ments"},
        {"MngInv_HT", "\xe2\x80\xa1G\xc3\xa9rer les \xc3\xa9l\xc3\xa9ments invisibles (dont le nom commence par un \xe2\x80\x9c.\xe2\x80\x9d)"},
        {"Infos_StTextVersion", "\xe2\x80\xa1\n(Ctrl ou Alt clic pour copier dans le presse-papiers)"},
        {"Infos_StTextCopRight", "\xe2\x80\xa1. Tous droits r\xc3\xa9serv\xc3\xa9s."},
        {"Menu_Edit", "\xe2\x80\xa1\xc3\x89" "dition"},
        {"ChBoxPremNiv", "\xe2\x80\xa1/"},
        {"Menu_AppleApropos", "\xe2\x80\xa1\xc3\x80 propos de Velutra"},
        {"SymbOpErrDiv_HT", "\xe2\x80\xa1: Erreur pendant l'op\xc3\xa9ration (disque plein, fichier verrouill\xc3\xa9 ou invisible, probl\xc3\xa8me d'autorisation, etc.)"},
    };
    for (const auto& [name, bytes] : cases) {
        const Localisation::Text* t = find(QString::fromLatin1(name));
        ASSERT_NE(t, nullptr) << name;
        EXPECT_EQ(t->frenchDefault.toUtf8(), QByteArray(bytes)) << name;
        EXPECT_EQ(t->accessor(QString()).toUtf8(), QByteArray(bytes)) << name;
    }
    EXPECT_EQ(Localisation::Txt_Fin(), utf8("\xe2\x80\xa1Termin\xc3\xa9"));
}

// Buttons, menus, titles, messages, labels, help tags and legend lines: 309 texts.
TEST_F(LocalisationTest, TableHoldsEveryTextOnceWithItsConventions) {
    const auto& all = Localisation::AllTexts();
    EXPECT_EQ(all.size(), 309u);
    QSet<QString> names, keys;
    // Only texts with insertion points are listed; a name that is absent must have none.
    // Txt_AideNonDispo has 5, for the program, the About title, the platform, the toolkit and the
    // date. A text that gains or loses a point needs its count changed here.
    const std::map<QString, int> insertionPoints = {
        {"Txt_AideNonDispo", 5},   {"Txt_AdejaTextTrash", 2},    {"Txt_AjouTextTrash", 2},
        {"Txt_NomExiste", 1},      {"Txt_ReglageExiste", 1},     {"Txt_SuppReglage", 1},
        {"Txt_CarAccept", 1},      {"Txt_DefDossTrash_impo", 1}, {"Txt_PasDossTrash", 1},
        {"Txt_ErrSurDoss", 1},     {"Txt_DossXXX", 1},           {"Txt_EncodPertes", 1},
        {"Txt_LogFait", 1},        {"Txt_LogAFaire", 1},         {"Txt_LogEchec", 1},
        {"Txt_LogModifie", 1},     {"Txt_LogDateIllisible", 1},  {"Txt_LogSrcAbsente", 1},
        {"Txt_LogCibAbsente", 1},  {"TextAreaLog_Comptes_HT", 2}, {"Txt_CheminRaison", 2},
        {"Txt_LogEchecLecture", 1}, {"Txt_LogEchecEcriture", 1}, {"Txt_LogEchecPlein", 1},
        {"Txt_LogSyncFaites", 1},  {"Txt_LogSyncFaite", 1},   {"Txt_EncodPerte", 1},  {"Txt_PasGestFich_Expl", 1},  {"Txt_NomHistCar", 1},
        {"Txt_NomHistLongueur", 1}, {"Txt_LogDateFutur", 2}, {"Txt_LogDateNonGardee", 2},
        {"Txt_Bits", 1},           {"Txt_LigneCompil", 4},       {"Txt_PrefsIllisible", 2},
        {"Txt_PrefsNonEnreg", 1},  {"Txt_PrefsEcritImposs", 1},  {"Txt_PrefsNonRempl", 2},
        {"Txt_PrefsAbime", 1},     {"Txt_PrefsLienMort", 1},     {"Txt_CleNonGardee", 1},
        {"Txt_DisqueAbsent", 1},   {"Txt_DisquePasDossier", 2},  {"Txt_DisqueLien", 2},
        {"Txt_DisqueAutre", 1},    {"Txt_DisquesHomonymes", 1}, {"Txt_DisqueHomonymeSeul", 1}, {"Txt_DossiersHomonymes", 1},
        {"Txt_LogSrcDisqueAbsent", 2}, {"Txt_LogCibDisqueAbsent", 2},
        {"Txt_DisqueParti", 1},    {"Txt_DossierAbsent", 1},     {"Txt_DossierLien", 1},
        {"Txt_DossierAutreDisque", 1}, {"Txt_DisquesIllisible", 1}, {"Txt_DisqueMuet", 1},
        {"Txt_DisqueAttendu", 1}, {"Txt_DisqueOccupe", 1},
        {"Txt_VerrouDisques", 1},
        {"Dlg_Introuvable", 1},    {"Dlg_RemplacerQuestion", 1}, {"Dlg_Illisible", 1},  {"Dlg_PasCree", 1},
        {"Dlg_ErrAutre", 1},       {"Dlg_NomInvalide", 1},       {"Dlg_PasUnDossier", 1},
    };
    // Line breaks are part of a text's layout, so the texts that hold a line feed or a carriage
    // return are listed by name, and a break that slips into another text fails the test.
    const QSet<QString> withLF = {"Infos_Texte", "SyncMode_HT", "Txt_AideNonDispo", "PopupMenuDelTrash",
                                  "Infos_StTextVersion", "StText_AttFinCopy", "Txt_PrefsIllisible"};
    const QSet<QString> withCR = {"TrashIfBegin_HT", "Txt_AdejaTextTrash", "PopupBarreOutils_HT"};
    for (const Localisation::Text& t : all) {
        names.insert(t.name);
        keys.insert(t.key);
        EXPECT_EQ(t.key, "Localisation." + t.name);
        EXPECT_TRUE(t.frenchDefault.startsWith(utf8("\xe2\x80\xa1"))) << t.name.toStdString();
        const auto ip = insertionPoints.find(t.name);
        EXPECT_EQ(t.frenchDefault.count(Localisation::InsertionMark()), ip == insertionPoints.end() ? 0 : ip->second)
            << t.name.toStdString();
        EXPECT_EQ(t.frenchDefault.count(u'%'), t.frenchDefault.count(Localisation::InsertionMark())) << t.name.toStdString();
        EXPECT_EQ(t.frenchDefault.contains(u'\n'), withLF.contains(t.name)) << t.name.toStdString();
        EXPECT_EQ(t.frenchDefault.contains(u'\r'), withCR.contains(t.name)) << t.name.toStdString();
        EXPECT_EQ(t.frenchDefault.contains(u'\t'), t.name == "ListLog_TitreCol") << t.name.toStdString();
        // A backslash would show an escape left undecoded. U+00A0 is a no-break space, which looks
        // like a plain one on screen but does not compare equal to it.
        EXPECT_FALSE(t.frenchDefault.contains(u'\\')) << t.name.toStdString();
        EXPECT_FALSE(t.frenchDefault.contains(QChar(0xA0))) << t.name.toStdString();
    }
    // Sets drop repeats, so 309 names and 309 keys out of 309 rows prove that none occurs twice.
    // Adding a text means raising this number here and in the test of the English file.
    EXPECT_EQ(names.size(), 309);
    EXPECT_EQ(keys.size(), 309);
    EXPECT_EQ(Localisation::AllTexts().front().name, "Btn_Sync");
    EXPECT_EQ(Localisation::AllTexts().back().name, "SymbRename_HT");
}

TEST_F(LocalisationTest, WithoutTranslationEveryAccessorReturnsItsFrenchDefault) {
    for (const Localisation::Text& t : Localisation::AllTexts()) {
        EXPECT_EQ(t.accessor(QString()), t.frenchDefault) << t.name.toStdString();
        EXPECT_EQ(t.accessor(QStringLiteral("en")), t.frenchDefault) << t.name.toStdString();
    }
    // The About text is prose that ends without a line end and holds no insertion point.
    EXPECT_FALSE(Localisation::Infos_Texte().endsWith(u'\n'));
    EXPECT_TRUE(Localisation::Infos_Texte().contains(utf8("\xe2\x80\x9c" "fr.Parvane.Velutra Datas\xe2\x80\x9d")));
}

TEST_F(LocalisationTest, EnglishFileTranslatesEveryTextKeepingItsInsertionPointsAndBreaks) {
    LocalizedStrings::SetResourcesFolderOverride(sourceResources());
    QFile file(sourceResources() + QStringLiteral("/translations/en.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    const QByteArray data = file.readAll();
    const QHash<QString, QString> english = LocalizedStrings::ParseTranslations(data);

    // Every line that is not a comment is a valid entry: nothing is silently dropped.
    int entryLines = 0;
    for (const QByteArray& line : data.split('\n')) {
        if (!line.isEmpty() && !line.startsWith('#')) ++entryLines;
    }
    // The parser keeps one entry per key and leaves out lines it cannot use. A malformed line or a
    // repeated key would make the line count exceed the table's size, as 310 against 309.
    EXPECT_EQ(entryLines, english.size());
    EXPECT_EQ(english.size(), 309);

    const QString mark = Localisation::InsertionMark();
    for (const Localisation::Text& t : Localisation::AllTexts()) {
        SCOPED_TRACE(t.name.toStdString());
        ASSERT_TRUE(english.contains(t.key));
        const QString en = english.value(t.key);
        EXPECT_FALSE(en.startsWith(utf8("\xe2\x80\xa1")));
        // Counts are compared, not positions, so a sentence may be reordered as long as it keeps
        // as many places for values, breaks and tabs as the French. Values still go in from left
        // to right, and the column heads and rows are cut at these tabs and breaks.
        EXPECT_EQ(en.count(mark), t.frenchDefault.count(mark));
        EXPECT_EQ(en.count(u'%'), en.count(mark));
        EXPECT_EQ(en.count(u'\n'), t.frenchDefault.count(u'\n'));
        EXPECT_EQ(en.count(u'\r'), t.frenchDefault.count(u'\r'));
        EXPECT_EQ(en.count(u'\t'), t.frenchDefault.count(u'\t'));
        EXPECT_EQ(t.accessor(QStringLiteral("en")), en);
        // A regional code falls back to its language, so en_GB reads as en, while de finds no
        // translation and gets the French default, mark included.
        EXPECT_EQ(t.accessor(QStringLiteral("en_GB")), en);
        EXPECT_EQ(t.accessor(QStringLiteral("de")), t.frenchDefault);
    }
    EXPECT_TRUE(Localisation::HasLogExtension(Localisation::DefNomFichLog(QStringLiteral("en"))));
    EXPECT_EQ(Localisation::ListLogColumnHeads(QStringLiteral("en")).size(), 8);
    EXPECT_EQ(Localisation::DelTrashRows(QStringLiteral("en")).size(), 3);
}

TEST_F(LocalisationTest, LookupUsesTheMostPreciseFileAndReplacesWholeTexts) {
    // en_GB holds only one of the two texts. Txt_Fin comes from it as Done, while Btn_Ok, missing
    // there, is taken from en: the fallback works text by text, not file by file.
    writeTranslation("en", "Localisation.Txt_Fin\tFinished\nLocalisation.Btn_Ok\tOK\n");
    writeTranslation("en_GB", "Localisation.Txt_Fin\tDone\n");
    EXPECT_EQ(Localisation::Txt_Fin(QStringLiteral("en_GB")), "Done");
    EXPECT_EQ(Localisation::Btn_Ok(QStringLiteral("en-GB")), "OK");  // falls back to the language
    EXPECT_EQ(Localisation::Txt_Fin(QStringLiteral("en")), "Finished");
    EXPECT_EQ(Localisation::Txt_Arret(QStringLiteral("en")), utf8("\xe2\x80\xa1Non Termin\xc3\xa9"));
    EXPECT_EQ(Localisation::Btn_J_Ma(QStringLiteral("en")), Localisation::Btn_J_Me(QStringLiteral("en")));

    EXPECT_EQ(LocalizedStrings::LanguageCandidates(QStringLiteral("pt_BR")), QStringList({"pt_BR", "pt"}));
    EXPECT_EQ(LocalizedStrings::LanguageCandidates(QStringLiteral("de-CH")), QStringList({"de_CH", "de"}));
    // Hyphens become underscores, then the last part is dropped at each step, from zh_Hant_TW to
    // zh_Hant to zh. The order matters, as the first file that has the text wins.
    EXPECT_EQ(LocalizedStrings::LanguageCandidates(QStringLiteral("zh-Hant_TW")), QStringList({"zh_Hant_TW", "zh_Hant", "zh"}));
    // A language code becomes part of a file name, so whatever could lead out of the folder or
    // name another file yields no candidate: slashes, dots, empty parts, non-ASCII letters, a
    // leading digit, or a part of nine letters such as abcdefghi.
    for (const char* bad : {"", "../en", "en/x", "en.txt", "C.UTF-8", "en_", "en\n", "_en", "1en", "abcdefghi", "en_abcdefghi",
                            "en__US", "en-\xc3\xa9"}) {
        EXPECT_TRUE(LocalizedStrings::LanguageCandidates(QString::fromLatin1(bad)).isEmpty()) << bad;
    }
    // Read once: a file changed later does not change what the process shows.
    testsupport::writeFile(dir / "translations/en.txt", "Localisation.Txt_Fin\tChanged\n");
    // The file was rewritten without writeTranslation, which would have set the override and
    // forgotten the cached table; the old text shows that no second read took place.
    EXPECT_EQ(Localisation::Txt_Fin(QStringLiteral("en")), "Finished");
}

TEST_F(LocalisationTest, DamagedTranslationLinesAreSkipped) {
    const QByteArray file =
        "\xEF\xBB\xBF"                          // byte-order mark
        "# comment\tLocalisation.Txt_Fin\n"
        "\n"
        "Localisation.Btn_Ok\tO\\nK\\r\\t\\\\\r\n"  // escapes, CRLF line end
        "Localisation.Btn_Ok\tsecond\n"         // the first entry counts
        "no tab on this line\n"
        "\tempty key\n"
        "Localisation.Btn_Annuler\t\n"          // empty text
        "Localisation.Btn_Fermer\tbad \\q escape\n"
        "Localisation.Btn_Supp\ttrailing \\\n"
        "Localisation.Btn_Cont\tbad utf-8 \xC3(\n"
        "Localisation.Btn_Enreg\traw\ttab kept \n"
        "Localisation.Btn_Quit\tlast line without end";
    const QHash<QString, QString> table = LocalizedStrings::ParseTranslations(file);
    // Three entries are left: Btn_Ok, Btn_Enreg and Btn_Quit. The rejected lines have no tab, an
    // empty key, an empty text, the unknown escape \q, a lone backslash at the end, or \xC3
    // followed by a bracket, which is not valid UTF-8. A bad line costs only itself.
    EXPECT_EQ(table.size(), 3);
    EXPECT_EQ(table.value("Localisation.Btn_Ok"), "O\nK\r\t\\");
    // Only the first tab separates key from text, so a later one belongs to the text; the space
    // before the line end is kept as well.
    EXPECT_EQ(table.value("Localisation.Btn_Enreg"), "raw\ttab kept ");
    EXPECT_EQ(table.value("Localisation.Btn_Quit"), "last line without end");

    // A file of garbage, or one that cannot be read as a file, never stops the lookup.
    static const char garbage[] = "\x00\xff\xfe\x80\nLocalisation.Txt_Fin\tFinished\n\x01\x02";
    // The length is passed because the data starts with a zero byte, at which a plain C string
    // would end; the minus one leaves out the literal's closing zero.
    writeTranslation("en", std::string(garbage, sizeof garbage - 1));
    EXPECT_EQ(Localisation::Txt_Fin(QStringLiteral("en")), "Finished");
    EXPECT_EQ(Localisation::Btn_Ok(QStringLiteral("en")), utf8("\xe2\x80\xa1Ok"));
    testsupport::writeFile(dir / "translations/de.txt/inner", "x");  // a folder where the file should be
    EXPECT_EQ(Localisation::Btn_Ok(QStringLiteral("de")), utf8("\xe2\x80\xa1Ok"));
}

TEST_F(LocalisationTest, SpecialTextsAreAssembledAndCut) {
    // The callback receives a separator and gives back platform and toolkit in one string, which
    // covers the third and fourth insertion points. The second is filled with the About menu's own
    // text, so its mark ‡ turns up in the middle of the message.
    const QString help = Localisation::AideNonDispoMessage(
        QStringLiteral("Velutra"), [](const QString& sep) { return "Linux x86 64-bit" + sep + "Qt 6"; },
        QStringLiteral("2024-05-01"));
    EXPECT_EQ(help, utf8("\xe2\x80\xa1L'aide n'est pas disponible pour Velutra.\nVeuillez lire \xe2\x80\x9c"
                         "\xe2\x80\xa1\xc3\x80 propos de Velutra\xe2\x80\x9d.\n \nCette version a \xc3\xa9t\xc3\xa9 "
                         "compil\xc3\xa9" "e pour Linux x86 64-bit avec Qt 6 le 2024-05-01."));
    EXPECT_EQ(Localisation::CarAcceptMessage(6, QStringLiteral("abc")),
              utf8("\xe2\x80\xa1Vous ne pouvez entrer que 6 caract\xc3\xa8res au maximum, et seulement les "
                   "caract\xc3\xa8res suivants : abc"));

    const QStringList heads = Localisation::ListLogColumnHeads();
    ASSERT_EQ(heads.size(), 8);
    EXPECT_EQ(heads.front(), utf8("\xe2\x80\xa1\xe2\x9c\x93"));
    EXPECT_EQ(heads.back(), "7");
    const QStringList rows = Localisation::DelTrashRows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows.front().startsWith(utf8("\xe2\x80\xa1")));
    EXPECT_EQ(rows.back(), utf8("Effacer directement les \xc3\xa9l\xc3\xa9ments"));

    // The extension is compared without regard to case, needs its dot and must end the name, so a
    // trailing space is enough to refuse it. A name that is nothing but the extension is accepted.
    for (const auto& [name, ok] : {std::pair{"Journal Sync.txt", true}, {"Log.TXT", true}, {".txt", true},
                                   {"Journal Sync", false}, {"txt", false}, {"Log.txt ", false}}) {
        EXPECT_EQ(Localisation::HasLogExtension(QString::fromLatin1(name)), ok) << name;
    }
    EXPECT_EQ(Localisation::BadLogNameMessage(QStringLiteral("Log.doc")),
              "Error ! Please contact the authors, BtnEnregF\nBad localization, 'Log.doc' should have the "
              "extension '.txt' !");

    QStringList symbols;
    for (int i = 0; i < 17; ++i) symbols.append(QStringLiteral("s%1").arg(i));
    // The numbers in s0 to s16 show which position each legend line reads: 1, 0, 2, 7, 6, 8, 5, 9,
    // in display order. Reordering the symbols would pair them with the wrong explanations.
    EXPECT_EQ(Localisation::SymbolLegend(symbols),
              utf8("\ts1\t\xe2\x80\xa1: Op\xc3\xa9ration r\xc3\xa9" "alis\xc3\xa9" "e\n"
                   "\ts0\t\xe2\x80\xa1: Op\xc3\xa9ration non r\xc3\xa9" "alis\xc3\xa9" "e\n"
                   "\t s2\t\xe2\x80\xa1: Erreur pendant l'op\xc3\xa9ration (disque plein, fichier verrouill\xc3\xa9 ou "
                   "invisible, probl\xc3\xa8me d'autorisation, etc.)\n"
                   "\t  s7\t\xe2\x80\xa1: \xc3\x89l\xc3\xa9ment effac\xc3\xa9\n"
                   "\t  s6\t\xe2\x80\xa1: \xc3\x89l\xc3\xa9ment copi\xc3\xa9 (n'existait pas dans l'autre dossier)\n"
                   "\t  s8\t\xe2\x80\xa1: Fichier copi\xc3\xa9 avec remplacement (existait dans l'autre dossier)\n"
                   "\t  s5\t\xe2\x80\xa1: Fichier Source plus ancien que fichier Cible (en mode non R\xc3\xa9" "ciproque)\n"
                   "\t  s9\t\xe2\x80\xa1: \xc3\x89l\xc3\xa9ment renomm\xc3\xa9 (casse diff\xc3\xa9rente)"));
    // The legend reaches up to position 9, so it needs at least ten symbols; a list of nine, s0 to
    // s8, ends in an exception and not in a legend cut short.
    EXPECT_THROW(Localisation::SymbolLegend(symbols.mid(0, 9)), OutOfBoundsException);
}

// The build line and the platform's word size read in the interface's language.
TEST_F(LocalisationTest, BuildLineSpeaksTheInterfacesLanguage) {
    LocalizedStrings::SetResourcesFolderOverride(sourceResources());
    // The word size has a text of its own (64 bits, 64-bit) and is put in by the callback, so it
    // must be asked for in the same language as the line around it. Comparing the whole sentence
    // catches a mix of the two.
    for (const auto& [language, expected] :
         {std::pair{"fr", utf8("Velutra v.2.5.6 compil\xc3\xa9 pour Linux x86_64 64 bits avec Qt 6 le 2026-12-16")},
          {"en", QStringLiteral("Velutra v.2.5.6 built for Linux x86_64 64-bit with Qt 6 on 2026-12-16")}}) {
        const QString lang = QString::fromLatin1(language);
        const QString line = Localisation::LigneCompilMessage(
            QStringLiteral("2.5.6"),
            [&](const QString& sep) { return "Linux x86_64 " + Localisation::BitsText(64, lang) + sep + "Qt 6"; },
            QStringLiteral("2026-12-16"), lang);
        EXPECT_EQ(line, expected) << language;
    }
    // With two values for three marks, the third mark is removed and not left on screen, so the
    // result ends in c and a space.
    EXPECT_EQ(Localisation::Insert(QStringLiteral("a ¿% b ¿% c ¿%"), {QStringLiteral("1"), QStringLiteral("2")}),
              QStringLiteral("a 1 b 2 c "));
}

// A count of one reads in the singular, any other in the plural, in both languages.
TEST_F(LocalisationTest, CountsOfOneReadInTheSingular) {
    LocalizedStrings::SetResourcesFolderOverride(sourceResources());
    struct Case {
        const char* language;
        std::uint64_t count;
        const char* said;
    };
    const Case cases[] = {
        {"fr", 1, "Synchro du journal : 1 ligne faite"},   {"fr", 0, "Synchro du journal : 0 lignes faites"},
        {"fr", 2, "Synchro du journal : 2 lignes faites"}, {"en", 1, "Sync log: 1 line carried out"},
        {"en", 0, "Sync log: 0 lines carried out"},         {"en", 1000, "Sync log: 1 000 lines carried out"},
    };
    for (const Case& c : cases) {
        const QString lang = QString::fromLatin1(c.language);
        // The count and its written form are passed separately: the count chooses between singular
        // and plural, and the string is what gets inserted. 1000 therefore appears grouped just as
        // the caller wrote it.
        const QString number = c.count == 1000 ? QStringLiteral("1 000") : QString::number(c.count);
        EXPECT_EQ(Localisation::CountText(c.count, number, &Localisation::Txt_LogSyncFaite, &Localisation::Txt_LogSyncFaites,
                                          lang),
                  QString::fromUtf8(c.said))
            << c.language << " " << c.count;
    }
    EXPECT_TRUE(Localisation::CountText(1, QStringLiteral("1"), &Localisation::Txt_EncodPerte,
                                        &Localisation::Txt_EncodPertes, QStringLiteral("en"))
                    .startsWith(QStringLiteral("Log saved. 1 line held characters ")));
    EXPECT_TRUE(Localisation::CountText(3, QStringLiteral("3"), &Localisation::Txt_EncodPerte,
                                        &Localisation::Txt_EncodPertes, QStringLiteral("fr"))
                    .startsWith(QString::fromUtf8("Journal enregistré. 3 lignes contenaient ")));
}

// A translation that lost an insertion point still shows the rest of its message.
TEST_F(LocalisationTest, AssemblyToleratesATranslationWithoutItsInsertionPoint) {
    writeTranslation("en", "Localisation.Txt_CarAccept\tToo many characters, accepted: \n");
    // With no ¿% to replace, the number is added at the end of the text, followed by the allowed
    // characters: 30 and ab give 30ab. The space before them comes from the translation line,
    // whose trailing space is kept.
    EXPECT_EQ(Localisation::CarAcceptMessage(30, QStringLiteral("ab"), QStringLiteral("en")),
              "Too many characters, accepted: 30ab");
}

// The French file shows the defaults without their mark, so it can never drift from the table.
TEST_F(LocalisationTest, FrenchFileIsTheDefaultsWithoutTheirMark) {
    QFile file(sourceResources() + QStringLiteral("/translations/fr.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QHash<QString, QString> french = LocalizedStrings::ParseTranslations(file.readAll());
    // The loop below goes from table to file and would not notice an entry of fr.txt that the
    // table lacks; equal sizes rule that out.
    EXPECT_EQ(french.size(), static_cast<qsizetype>(Localisation::AllTexts().size()));
    const QString mark = utf8("\xe2\x80\xa1");
    for (const Localisation::Text& t : Localisation::AllTexts()) {
        const QString expected = t.frenchDefault.startsWith(mark) ? t.frenchDefault.mid(1) : t.frenchDefault;
        EXPECT_EQ(french.value(t.key), expected) << t.name.toStdString();
        EXPECT_FALSE(french.value(t.key).contains(mark)) << t.name.toStdString();
    }
}

// French locales get French, every other locale English; the toolkit's own texts follow.
TEST_F(LocalisationTest, UserLocalePicksFrenchOrElseEnglish) {
    LocalizedStrings::SetResourcesFolderOverride(sourceResources());
    // Turned off for this test and on again at its end, where the locale override is lifted too:
    // both settings outlive the test, and others count on calls without a language giving the
    // French defaults.
    LocalizedStrings::SetDefaultsOnly(false);
    struct Case {
        const char* locale;
        const char* language;
        const char* sync;
        const char* logName;
    };
    // A null log name means that the name is not checked for that locale. The locales here that
    // are not French land on English, even de_DE and the neutral C.
    for (const Case& c : {Case{"fr_FR", "fr", "Synchroniser", "Journal Sync.txt"},
                          Case{"fr_CA", "fr", "Synchroniser", "Journal Sync.txt"},
                          Case{"en_GB", "en", "Synchronise", nullptr}, Case{"de_DE", "en", "Synchronise", nullptr},
                          Case{"C", "en", "Synchronise", nullptr}, Case{"", "en", "Synchronise", nullptr}}) {
        SCOPED_TRACE(c.locale);
        LocalizedStrings::SetUserLocaleOverride(QString::fromLatin1(c.locale[0] ? c.locale : "POSIX"));
        EXPECT_EQ(LocalizedStrings::UserLanguage(), QString::fromLatin1(c.language));
        EXPECT_EQ(Localisation::Btn_Sync(), QString::fromLatin1(c.sync));
        if (c.logName) {
            EXPECT_EQ(Localisation::DefNomFichLog(), QString::fromLatin1(c.logName));
        }
        // The shipped files hold no mark, so a text that opens with ‡ would be one that the
        // language's file lacks and that fell back to the table.
        for (const Localisation::Text& t : Localisation::AllTexts())
            EXPECT_FALSE(t.accessor(QString()).startsWith(utf8("\xe2\x80\xa1"))) << t.name.toStdString();
    }
    // English is added as the last candidate after the locale's own codes. C.UTF-8 is no valid
    // language code and gives nothing itself, which leaves English alone.
    EXPECT_EQ(LocalizedStrings::UserLanguageCandidates(QStringLiteral("de_DE")), QStringList({"de_DE", "de", "en"}));
    EXPECT_EQ(LocalizedStrings::UserLanguageCandidates(QStringLiteral("C.UTF-8")), QStringList({"en"}));

    ASSERT_TRUE(DesktopApplication::InstallToolkitTranslation(QStringLiteral("fr")));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Annuler"));
    ASSERT_TRUE(DesktopApplication::InstallToolkitTranslation(QStringLiteral("de")));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
    // Installing a language replaces the one before it, as de took over from fr. An empty name
    // returns false and takes the previous translation away, which brings back Qt's own Cancel.
    EXPECT_FALSE(DesktopApplication::InstallToolkitTranslation(QString()));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));

    LocalizedStrings::SetUserLocaleOverride(QString());
    LocalizedStrings::SetDefaultsOnly(true);
}

namespace {

// Every text a person may read, in the table's defaults and in each shipped language.
std::vector<std::pair<QString, QString>> everyShippedText() {
    // Switches the folder to the shipped files and leaves it so; the fixture's TearDown lifts the
    // override, so call this from a LocalisationTest.
    LocalizedStrings::SetResourcesFolderOverride(sourceResources());
    std::vector<std::pair<QString, QString>> out;
    for (const Localisation::Text& t : Localisation::AllTexts()) {
        // Three entries per text, 927 for 309 texts, each labelled with the name, a space and its
        // origin. The label is what a failure shows, and the test of titles cuts it at the first
        // space to get the name back.
        out.emplace_back(t.name + " (default)", t.frenchDefault);
        for (const char* language : {"fr", "en"})
            out.emplace_back(t.name + " (" + language + ")", t.accessor(QString::fromLatin1(language)));
    }
    return out;
}

}  // namespace

// A Linux keyboard has Ctrl, Alt and Shift, and a Linux desktop a file manager: no text names the
// keys or the tools of another system.
TEST_F(LocalisationTest, NoTextNamesTheKeysOrToolsOfAnotherSystem) {
    // These bytes are the key signs ⌘, ⌥, ⌃ and ⇧.
    const QStringList symbols{utf8("\xe2\x8c\x98"), utf8("\xe2\x8c\xa5"), utf8("\xe2\x8c\x83"), utf8("\xe2\x87\xa7")};
    // Case counts here, so that ordinary words such as option or command in lower case pass while
    // the key names Option and Command do not. The \b at both ends keeps Mac from matching inside
    // Machine.
    const QRegularExpression words(QStringLiteral(
        "\\b(Finder|AppleScript|App ?Nap|Korvel|Rsrc|Mac ?OS|macOS|Mac|Cmd|Command|Option|Dock|DS_Store)\\b"));
    const QRegularExpression ideas(QStringLiteral("\\b(alias(es)?|drawer|tiroir|package|paquet|help tags?|bulles? d'aide)\\b"),
                                   QRegularExpression::CaseInsensitiveOption);
    for (const auto& [where, text] : everyShippedText()) {
        for (const QString& s : symbols) EXPECT_FALSE(text.contains(s)) << where.toStdString() << ": " << text.toStdString();
        EXPECT_FALSE(words.match(text).hasMatch()) << where.toStdString() << ": " << text.toStdString();
        EXPECT_FALSE(ideas.match(text).hasMatch()) << where.toStdString() << ": " << text.toStdString();
    }
    // Each copy method is named by what it does here.
    EXPECT_TRUE(Localisation::RdButtUseShell(QStringLiteral("en")).contains(QStringLiteral("cp -a")));
    EXPECT_TRUE(Localisation::RdButtUseShell(QStringLiteral("fr")).contains(QStringLiteral("cp -a")));
}

// Window and dialog titles are names, not prompts or sentences: no colon or full stop ends them.
TEST_F(LocalisationTest, TitlesEndWithoutColonOrFullStop) {
    const QStringList titles{"WinLog_Title", "WinConfig_Title", "WinRegl_Title", "WinPref_Title",
                             "Txt_ChoisirUnDoss", "Txt_SelectDossSauv"};
    for (const auto& [where, text] : everyShippedText()) {
        // Labels look like WinLog_Title (fr), so the part before the first space is the text's
        // name. A text renamed in the table has to be renamed in the list above to stay checked.
        if (!titles.contains(where.section(' ', 0, 0))) continue;
        EXPECT_FALSE(text.trimmed().endsWith(':') || text.trimmed().endsWith('.')) << where.toStdString() << ": "
                                                                                   << text.toStdString();
    }
}

// The French interface speaks French: none of the English words it used to show is left.
TEST_F(LocalisationTest, FrenchTextsHoldNoEnglishWords) {
    LocalizedStrings::SetResourcesFolderOverride(sourceResources());
    // The \b limits matches to whole words: text is refused and the French texte is not. The last
    // alternative catches the English form 64-bit, for which the French says 64 bits.
    const QRegularExpression english(QStringLiteral(
        "\\b(Batch|Sync journal|TimeOut|help tags?|PopupMenu|ShellPath|Quit|Undo|authors|built|with|System|text|"
        "\\d+-bit)\\b"));
    for (const Localisation::Text& t : Localisation::AllTexts()) {
        for (const QString& text : {t.frenchDefault, t.accessor(QStringLiteral("fr"))})
            EXPECT_FALSE(english.match(text).hasMatch()) << t.name.toStdString() << ": " << text.toStdString();
    }
}

// The file dialog names a folder's type in the interface's language too.
TEST_F(LocalisationTest, FileDialogTypesFollowTheToolkitLanguage) {
    const QFileInfo folder(dir.qpath());
    ASSERT_TRUE(DesktopApplication::InstallToolkitTranslation(QStringLiteral("fr")));
    EXPECT_EQ(QAbstractFileIconProvider().type(folder), QStringLiteral("Dossier"));
    ASSERT_TRUE(DesktopApplication::InstallToolkitTranslation(QStringLiteral("de")));
    EXPECT_EQ(QAbstractFileIconProvider().type(folder), QStringLiteral("Verzeichnis"));
    // Each expected word depends on the translation installed just before it. This last call
    // leaves none installed, so the provider answers in Qt's source language and later tests start
    // without one.
    EXPECT_FALSE(DesktopApplication::InstallToolkitTranslation(QString()));
    EXPECT_EQ(QAbstractFileIconProvider().type(folder), QStringLiteral("Folder"));
}
