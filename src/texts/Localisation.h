#pragma once

#include "texts/LocalisationTable.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

// Every visible text of the application, one accessor per text.
//
// Localisation::Txt_Fin() returns the translation of the key "Localisation.Txt_Fin" for
// the user's language (or for the language code given), else its French default
// unchanged, mark "‡" included. Each call looks the text up again; the result is the
// same on every call during one run. Safe on any thread.
namespace Localisation {

#define LOCALISATION_DECLARE(name, frenchDefault) QString name(const QString& language = QString());
LOCALISATION_TEXTS(LOCALISATION_DECLARE)
#undef LOCALISATION_DECLARE

// One entry of the table: what the translation check and the tests walk.
struct Text {
    QString name;           // "Txt_Fin"
    QString key;            // "Localisation.Txt_Fin"
    QString frenchDefault;  // "‡Terminé"
    QString (*accessor)(const QString& language);
};

// Every text, in table order.
const std::vector<Text>& AllTexts();

// The insertion mark "¿%".
QString InsertionMark();

// The text with the values put at its insertion points, in order; a point without a value
// is left out, a value without a point too.
QString Insert(const QString& text, const QStringList& values);

// The help dialog's message: the product name, the About caption, the build
// description and the build date put at the five insertion points. The build
// description is typeCompil(separator), called with the fourth piece, so that piece
// stands once, inside the description, between platform and tool.
QString AideNonDispoMessage(const QString& productName,
                            const std::function<QString(const QString& separator)>& typeCompil,
                            const QString& buildDate, const QString& language = QString());

// The build line: the version, the build description and the date at their insertion points,
// the third piece serving as typeCompil's separator, as in AideNonDispoMessage.
QString LigneCompilMessage(const QString& version,
                           const std::function<QString(const QString& separator)>& typeCompil,
                           const QString& buildDate, const QString& language = QString());

// A count in words: the number at the insertion point of the singular text when the count is
// one, else of the plural text ("1 line", "0 lines", "2 lines").
QString CountText(std::uint64_t count, const QString& number, QString (*singular)(const QString&),
                  QString (*plural)(const QString&), const QString& language = QString());

// The processor's word size in words: "64 bits", "64-bit".
QString BitsText(int bits, const QString& language = QString());

// The message of a refused character: the maximum count at the insertion point and the
// accepted characters appended right after the text.
QString CarAcceptMessage(int maxChars, const QString& acceptedChars, const QString& language = QString());

// The column heads of the log list: ListLog_TitreCol cut at its tabs.
QStringList ListLogColumnHeads(const QString& language = QString());

// The rows of the preferences' delete popup: PopupMenuDelTrash cut at its line feeds.
QStringList DelTrashRows(const QString& language = QString());

// True when a suggested log file name ends in ".txt" (any case).
bool HasLogExtension(const QString& fileName);

// The consistency message for a translated log file name without ".txt".
QString BadLogNameMessage(const QString& fileName);

// The legend of the log symbols: eight lines joined by LF (none after the last), each a
// tab, the indent of its line, the symbol, a tab and the legend text. symbols is the log
// symbol table (17 entries); OutOfBoundsException when it is shorter than 10.
QString SymbolLegend(const QStringList& symbols, const QString& language = QString());

}  // namespace Localisation
