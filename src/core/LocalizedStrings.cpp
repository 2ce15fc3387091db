/*
 * Finds a text by walking a list of language names, best first, and asking each language's table
 * until one holds the key; the caller's default is the last resort. Tables are read from disk when
 * first needed and kept in one process-wide Store, next to the resolved user language and the test
 * overrides. Public methods that touch the Store take its mutex once and pass the Store to the
 * Locked helpers; the parsing and candidate functions use no shared state, so they can run under
 * that lock.
 */
#include "core/LocalizedStrings.h"

#include "core/NativeName.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>

namespace {

// Letters, then parts of letters and digits after '_' or '-', each of 1 to 8 ASCII characters
// (checked by hand: compiling a pattern costs the start-up more than the whole check).
bool IsLanguageTag(const QString& text) {
    const auto letter = [](QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
    const auto digit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    qsizetype i = 0;
    while (i < text.size() && letter(text.at(i))) ++i;
    // For "en_US" the first loop stops at 2 and the part after "_" runs from 3 to 5; "en_" fails
    // below because its last part is empty.
    if (i == 0 || i > 8) return false;
    while (i < text.size()) {
        if (text.at(i) != u'_' && text.at(i) != u'-') return false;
        const qsizetype start = ++i;
        while (i < text.size() && (letter(text.at(i)) || digit(text.at(i)))) ++i;
        if (i == start || i - start > 8) return false;
    }
    return true;
}

// A translation file larger than this is not ours; reading it could stall the start.
constexpr qint64 kMaxFileSize = 8 * 1024 * 1024;

// The mutex is not recursive, so a function whose name ends in Locked expects it held and must not
// call a public method that locks it.
struct Store {
    QMutex mutex;
    QString overrideFolder;
    QString localeOverride;
    bool defaultsOnly = false;
    bool userResolved = false;
    QStringList userCandidates;
    QHash<QString, QHash<QString, QString>> tables;  // by language file name
};

Store& store() {
    static Store s;
    return s;
}

QString executableDir() {
    if (QCoreApplication::instance() != nullptr) return QCoreApplication::applicationDirPath();
    // Before the application object exists (or in tools without one).
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return exe.isEmpty() ? QDir::currentPath() : QFileInfo(exe).absolutePath();
}

QStringList resourcesCandidatesLocked(const Store& s) {
    // An override is the sole candidate, so the list has at least one entry and
    // resourcesFolderLocked can take the first when no folder exists.
    if (!s.overrideFolder.isEmpty()) return {s.overrideFolder};
    const QString dir = executableDir();
    return {dir + QStringLiteral("/share/velutra"), QDir::cleanPath(dir + QStringLiteral("/../share/velutra"))};
}

QString resourcesFolderLocked(const Store& s) {
    const QStringList candidates = resourcesCandidatesLocked(s);
    for (const QString& folder : candidates)
        if (QFileInfo(folder).isDir()) return folder;
    return candidates.first();
}

QString translationFile(const QString& folder, const QString& language) {
    return folder + QStringLiteral("/translations/") + language + QStringLiteral(".txt");
}

QHash<QString, QString> loadTable(const QString& folder, const QString& language) {
    QFile file(translationFile(folder, language));
    const QFileInfo info(file.fileName());
    // An empty table is the answer for a missing or oversized file, and GetLocalizedString keeps
    // it like any other, so the file is not looked for again on each lookup.
    if (!info.isFile() || info.size() > kMaxFileSize) return {};
    if (!file.open(QIODevice::ReadOnly)) return {};
    // Asked for the most it may hold, the read would set aside that much memory first.
    return LocalizedStrings::ParseTranslations(file.read(std::min(file.size(), kMaxFileSize)));
}

// Undoes the escapes of a text; false when the text holds an escape the format lacks.
bool unescape(const QString& raw, QString& out) {
    out.clear();
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c != u'\\') {
            out.append(c);
            continue;
        }
        // Stepping over the escaped character here keeps it from being read again: two backslashes
        // and an "n" give one backslash and "n", not a line feed.
        if (++i == raw.size()) return false;
        switch (raw.at(i).unicode()) {
        case u'n': out.append(u'\n'); break;
        case u'r': out.append(u'\r'); break;
        case u't': out.append(u'\t'); break;
        case u'\\': out.append(u'\\'); break;
        default: return false;
        }
    }
    return true;
}

void resolveUserLocked(Store& s) {
    if (s.userResolved) return;
    // With defaultsOnly the list is empty, so lookups for the user's language go straight to the
    // default text.
    s.userCandidates = s.defaultsOnly ? QStringList()
                                      : LocalizedStrings::UserLanguageCandidates(
                                            s.localeOverride.isEmpty() ? QLocale::system().name() : s.localeOverride);
    s.userResolved = true;
}

}  // namespace

QHash<QString, QString> LocalizedStrings::ParseTranslations(const QByteArray& data) {
    QHash<QString, QString> table;
    QByteArrayView rest(data);
    // Left in place, a byte order mark would become part of the first key or hide a leading "#".
    if (rest.startsWith("\xEF\xBB\xBF")) rest = rest.sliced(3);
    while (!rest.isEmpty()) {
        const qsizetype end = rest.indexOf('\n');
        QByteArrayView line = end < 0 ? rest : rest.first(end);
        rest = end < 0 ? QByteArrayView() : rest.sliced(end + 1);
        if (line.endsWith('\r')) line.chop(1);
        if (line.isEmpty() || line.startsWith('#')) continue;
        // Checked on the bytes, since fromUtf8 would replace bad ones instead of failing.
        if (!IsValidUtf8(line.data(), line.size())) continue;
        const qsizetype tab = line.indexOf('\t');
        // Covers both no tab (-1) and an empty key (0). Only the first tab splits; later ones stay
        // in the text.
        if (tab <= 0) continue;
        const QString key = QString::fromUtf8(line.first(tab));
        QString text;
        if (!unescape(QString::fromUtf8(line.sliced(tab + 1)), text) || text.isEmpty()) continue;
        // A plain insert would overwrite the earlier entry. A line skipped above does not claim
        // its key, so a later good one can.
        if (!table.contains(key)) table.insert(key, text);
    }
    return table;
}

QStringList LocalizedStrings::LanguageCandidates(const QString& language) {
    // The name goes into a file path, so "../x" or "en_US.UTF-8" gives no candidates at all.
    if (!IsLanguageTag(language)) return {};
    QString name = language;
    name.replace(u'-', u'_');
    QStringList candidates;
    // "zh-Hans-CN" gives "zh_Hans_CN", "zh_Hans", "zh".
    for (;;) {
        candidates.append(name);
        const qsizetype cut = name.lastIndexOf(u'_');
        if (cut < 0) break;
        name.truncate(cut);
    }
    return candidates;
}

QString LocalizedStrings::GetLocalizedString(const QString& key, const QString& defaultText,
                                             const QString& language) {
    Store& s = store();
    QMutexLocker lock(&s.mutex);
    if (language.isEmpty()) resolveUserLocked(s);
    const QStringList candidates = language.isEmpty() ? s.userCandidates : LanguageCandidates(language);
    for (const QString& candidate : candidates) {
        auto table = s.tables.find(candidate);
        // The file is read with the mutex held, so other lookups wait and a table is loaded once.
        if (table == s.tables.end()) table = s.tables.insert(candidate, loadTable(resourcesFolderLocked(s), candidate));
        const auto found = table->constFind(key);
        if (found != table->constEnd()) return *found;
    }
    return defaultText;
}

QStringList LocalizedStrings::UserLanguageCandidates(const QString& localeName) {
    QStringList candidates = LanguageCandidates(localeName);
    const QString fallback = QStringLiteral("en");
    if (!candidates.contains(fallback)) candidates.append(fallback);
    return candidates;
}

QString LocalizedStrings::UserLanguage() {
    Store& s = store();
    QMutexLocker lock(&s.mutex);
    resolveUserLocked(s);
    const QString folder = resourcesFolderLocked(s);
    for (const QString& candidate : s.userCandidates)
        if (QFileInfo(translationFile(folder, candidate)).isFile()) return candidate;
    return QString();
}

void LocalizedStrings::SetUserLocaleOverride(const QString& localeName) {
    Store& s = store();
    QMutexLocker lock(&s.mutex);
    s.localeOverride = localeName;
    // The tables stay: they are kept by file name and do not depend on the user's language.
    s.userResolved = false;
}

void LocalizedStrings::SetDefaultsOnly(bool on) {
    Store& s = store();
    QMutexLocker lock(&s.mutex);
    s.defaultsOnly = on;
    s.userResolved = false;
}

QString LocalizedStrings::ResourcesFolder() {
    Store& s = store();
    QMutexLocker lock(&s.mutex);
    return resourcesFolderLocked(s);
}

QStringList LocalizedStrings::ResourcesFolderCandidates() {
    Store& s = store();
    QMutexLocker lock(&s.mutex);
    return resourcesCandidatesLocked(s);
}

void LocalizedStrings::SetResourcesFolderOverride(const QString& folder) {
    Store& s = store();
    QMutexLocker lock(&s.mutex);
    s.overrideFolder = folder;
    s.userResolved = false;
    s.userCandidates.clear();
    // These came from the former folder and would hide the new one's files.
    s.tables.clear();
}
