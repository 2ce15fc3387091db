#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

// What the preferences file's reader and writer share: its name, its line syntax and the
// value forms both sides agree on.
namespace prefs {

inline QString FileName() { return QStringLiteral("Velutra Prefs.txt"); }
inline QString Separator() { return QStringLiteral(" :@: "); }
inline QString ClosingKey() { return QStringLiteral("@##@ @##@ @##@ @##@ @##@ @##@"); }
inline QString ClosingValue() { return QStringLiteral("@##@"); }

// The 26 keys of a configuration block, in the order a block lists them.
inline constexpr const char* kBlockKeys[26] = {
    "Nom Config",       "Dossier Source",         "Dossier Cible",        "Mode Synchro",     "Gerer Date",
    "Rempl Recent",     "Eff Elts Direct",        "Trash If Beg",         "Text Trash",       "Ignore Elts",
    "Premier Niv Uniq", "Ignored Elts List",      "Not Ignore",           "Gerer Invisible",  "Not Ignored List",
    "Sync Icones",      "Barre Outils Fenetre",   "Simulation",           "Marge Temps",      "Dec Horaire",
    "Doss Pack = Fich", "Doss Ext = Fich",        "Renommer si casse diff", "Utiliser pour Copier",
    "Ditto NoResource", "Batch Sync"};

// The default log symbols, joined by TAB.
QString DefaultSymbols();

// A Boolean value: the trimmed value equals "True", letter case ignored.
bool ReadBool(const QString& value);

// The decimal number a value begins with (blanks, sign, digits, a fraction dropped toward
// zero); 0 when it begins with none; nullopt when it does not fit in 64 bits.
std::optional<std::int64_t> ReadNumber(const QString& value);

// A value for a line of its own: line ends would split it, so they become blanks.
QString OneLine(const QString& text);

// Where the file at `path` is read and written: the path itself when it is no symbolic link (or
// nothing stands there); for a link, the regular file it leads to when the user owns it, as
// dotfile managers keep their files, so the link stays and its target is replaced. Empty, with
// `why` said in the interface's words, for a link that leads nowhere or to anything else.
QByteArray FileTarget(const QByteArray& path, QString& why);

}  // namespace prefs
