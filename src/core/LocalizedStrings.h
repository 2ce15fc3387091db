#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// The localised-string lookup: translations shipped as one text file per language
// in <resources>/translations/<language>.txt, read once per language on first use.
//
// File format (UTF-8): one entry per line, "key<TAB>text". Inside the text the escapes
// "\n", "\r", "\t" and "\\" stand for LF, CR, tab and one backslash. Lines starting with
// "#" and empty lines are ignored; a CR before the LF is dropped. A line that is not valid
// UTF-8, has no tab, an empty key, an empty text or an unknown escape is skipped; the first
// entry of a key counts. A missing or damaged file never fails: the defaults are used.
class LocalizedStrings {
public:
    // The translation of key for language, else defaultText. An empty language means the
    // user's language (the locale's name, e.g. "fr_CA", then its language alone, "fr", then
    // English, the usual fallback for a locale without a translation of its own).
    // Equal arguments give equal results for the whole life of the process.
    static QString GetLocalizedString(const QString& key, const QString& defaultText,
                                      const QString& language = QString());

    // The folder of the installed resources: the test override when set, else
    // <executable dir>/share/velutra when it exists, else <executable dir>/../share/velutra.
    static QString ResourcesFolder();
    // The folders ResourcesFolder() chooses from, in that order.
    static QStringList ResourcesFolderCandidates();

    // For tests: use this resources folder (empty = back to the executable's) and forget
    // every translation read so far and the resolved user language.
    static void SetResourcesFolderOverride(const QString& folder);

    // The file names tried for a language, best first ("en_GB" gives "en_GB", "en");
    // empty when the language code holds characters a file name must not.
    static QStringList LanguageCandidates(const QString& language);

    // The file names tried for the user's language given by a locale name ("de_DE" gives
    // "de_DE", "de", "en"; "C" gives "C", "en").
    static QStringList UserLanguageCandidates(const QString& localeName);

    // The translation file chosen for the user (e.g. "fr"); empty when none can be read, so
    // that the defaults are shown.
    static QString UserLanguage();

    // For tests: resolve the user's language from this locale name instead of the system's
    // (empty = the system's again).
    static void SetUserLocaleOverride(const QString& localeName);
    // For tests: every text keeps its default (no user language), until called with false.
    static void SetDefaultsOnly(bool on);

    // Parses the content of a translation file; bad lines are skipped.
    static QHash<QString, QString> ParseTranslations(const QByteArray& data);
};
