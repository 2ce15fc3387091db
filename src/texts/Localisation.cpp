/*
 * Turns the table of texts into one look-up function per entry and builds composed messages from
 * them. The same table is expanded once into the accessors and once into the list behind AllTexts,
 * so the two cannot drift apart. Messages with values are cut at the insertion mark and joined
 * again around the values, with the optional language code passed down to the accessors used.
 */
#include "texts/Localisation.h"

#include "core/Exceptions.h"
#include "core/LocalizedStrings.h"
#include "core/System.h"

namespace Localisation {

// X(Btn_Ok, "‡Ok") becomes Btn_Ok(language), which looks up "Localisation.Btn_Ok" and offers "‡Ok"
// as the default.
#define LOCALISATION_DEFINE(name, frenchDefault)                                                     \
    QString name(const QString& language) {                                                         \
        return System::GetLocalizedString(QStringLiteral("Localisation." #name),                   \
                                          QStringLiteral(frenchDefault), language);                 \
    }
LOCALISATION_TEXTS(LOCALISATION_DEFINE)
#undef LOCALISATION_DEFINE

const std::vector<Text>& AllTexts() {
#define LOCALISATION_ENTRY(name, frenchDefault) \
    Text{QStringLiteral(#name), QStringLiteral("Localisation." #name), QStringLiteral(frenchDefault), &name},
    static const std::vector<Text> all{LOCALISATION_TEXTS(LOCALISATION_ENTRY)};
#undef LOCALISATION_ENTRY
    return all;
}

QString InsertionMark() {
    return QStringLiteral("¿%");
}

namespace {

// Piece n (from 1) of a text cut at its insertion marks; empty when the text has fewer
// pieces (a translation that lost a mark), so the rest of the message still shows.
QString piece(const QStringList& pieces, int n) {
    return n <= pieces.size() ? pieces.at(n - 1) : QString();
}

}  // namespace

QString Insert(const QString& text, const QStringList& values) {
    // The cut comes before the filling, so a value that itself holds the mark is not cut. With
    // "“¿%” : ¿%" and the single value "a", the second value reads as empty and the result is "“a”
    // : ".
    const QStringList p = text.split(InsertionMark());
    QString out = p.constFirst();
    for (qsizetype i = 1; i < p.size(); ++i) out += values.value(i - 1) + p.at(i);
    return out;
}

QString AideNonDispoMessage(const QString& productName,
                            const std::function<QString(const QString& separator)>& typeCompil,
                            const QString& buildDate, const QString& language) {
    // Five marks make six pieces. In the French default the fourth is " avec ", which goes to
    // typeCompil, and the fifth is " le ".
    const QStringList p = Txt_AideNonDispo(language).split(InsertionMark());
    return piece(p, 1) + productName + piece(p, 2) + Menu_AppleApropos(language) + piece(p, 3) +
           typeCompil(piece(p, 4)) + piece(p, 5) + buildDate + piece(p, 6);
}

QString LigneCompilMessage(const QString& version,
                           const std::function<QString(const QString& separator)>& typeCompil,
                           const QString& buildDate, const QString& language) {
    // The French default ends in a mark, so its fifth piece is empty; the third, " avec ", goes to
    // typeCompil.
    const QStringList p = Txt_LigneCompil(language).split(InsertionMark());
    return piece(p, 1) + version + piece(p, 2) + typeCompil(piece(p, 3)) + piece(p, 4) + buildDate + piece(p, 5);
}

// count only chooses the form; number is inserted as given, so its formatting is up to the caller.
QString CountText(std::uint64_t count, const QString& number, QString (*singular)(const QString&),
                  QString (*plural)(const QString&), const QString& language) {
    return Insert((count == 1 ? singular : plural)(language), {number});
}

QString BitsText(int bits, const QString& language) { return Insert(Txt_Bits(language), {QString::number(bits)}); }

QString CarAcceptMessage(int maxChars, const QString& acceptedChars, const QString& language) {
    const QStringList p = Txt_CarAccept(language).split(InsertionMark());
    return piece(p, 1) + QString::number(maxChars) + piece(p, 2) + acceptedChars;
}

QStringList ListLogColumnHeads(const QString& language) {
    return ListLog_TitreCol(language).split(u'\t');
}

QStringList DelTrashRows(const QString& language) {
    return PopupMenuDelTrash(language).split(u'\n');
}

// right(4) gives the whole name when it is shorter, so "txt" fails and ".TXT" passes.
bool HasLogExtension(const QString& fileName) {
    return fileName.right(4).compare(QStringLiteral(".txt"), Qt::CaseInsensitive) == 0;
}

QString BadLogNameMessage(const QString& fileName) {
    return QStringLiteral("Error ! Please contact the authors, BtnEnregF\nBad localization, '") + fileName +
           QStringLiteral("' should have the extension '.txt' !");
}

QString SymbolLegend(const QStringList& symbols, const QString& language) {
    struct Line {
        int symbol;
        const char* indent;
        QString (*text)(const QString&);
    };
    // symbol is an index into symbols; 9 is the highest used, hence the minimum of ten checked
    // below before at() is reached.
    static const Line lines[] = {
        {1, "", &SymbOpOui_HT},     {0, "", &SymbOpNon_HT},    {2, " ", &SymbOpErrDiv_HT},
        {7, "  ", &SymbEff_HT},     {6, "  ", &SymbCopy_HT},   {8, "  ", &SymbRempl_HT},
        {5, "  ", &SymbAncien_HT},  {9, "  ", &SymbRename_HT},
    };
    if (symbols.size() < 10) {
        throw OutOfBoundsException(QStringLiteral("SymbolLegend: %1 symbols").arg(symbols.size()));
    }
    QStringList out;
    for (const Line& line : lines) {
        // The row with symbol 7 gives a tab, two spaces, symbols[7], a tab and the SymbEff_HT
        // text.
        out.append(u'\t' + QLatin1String(line.indent) + symbols.at(line.symbol) + u'\t' + line.text(language));
    }
    return out.join(u'\n');
}

}  // namespace Localisation
