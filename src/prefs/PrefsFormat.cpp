/*
 * Converts preference values between typed and one-line text form and settles which file a save
 * replaces; no state is shared, and the saving code calls FileTarget before it creates its output
 * file.
 */
#include "prefs/PrefsFormat.h"

#include "core/NativeName.h"
#include "texts/Localisation.h"

#include <QRegularExpression>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace prefs {

QString DefaultSymbols() {
    return QStringLiteral("◊\t•\t#\t?\t¿\t∆\t+\t-\t≠\t≈\t＜ー＞\tー＞\t＜ー\t―⊠\t⊠―\tƒ\t»");
}

bool ReadBool(const QString& value) {
    return value.trimmed().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
}

std::optional<std::int64_t> ReadNumber(const QString& value) {
    // Anchored at the start only, so "12.7" gives 12 and "-3 mn" gives -3.
    static const QRegularExpression number(QStringLiteral("^\\s*([+-]?)([0-9]+)"));
    const QRegularExpressionMatch m = number.match(value);
    if (!m.hasMatch()) return std::int64_t(0);
    const QString digits = m.captured(2);
    bool ok = false;
    const qulonglong magnitude = digits.toULongLong(&ok);
    // Capping the magnitude at INT64_MAX keeps both the cast and the negation below from
    // overflowing.
    if (!ok || magnitude > qulonglong(INT64_MAX)) return std::nullopt;
    const auto n = std::int64_t(magnitude);
    return m.captured(1) == QLatin1String("-") ? -n : n;
}

QString OneLine(const QString& text) {
    QString t = text;
    // The pair goes first, so "a\r\nb" gains one blank, not two.
    t.replace(QLatin1String("\r\n"), QLatin1String(" "));
    t.replace(QLatin1Char('\r'), QLatin1Char(' '));
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return t;
}

QByteArray FileTarget(const QByteArray& path, QString& why) {
    struct stat st {};
    // A failed lstat also returns the path, which lets a first save create the file.
    if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char* resolved = ::realpath(path.constData(), nullptr);
    if (!resolved) {
        if (errno != ENOENT) {
            why = QString::fromLocal8Bit(std::strerror(errno));
            return {};
        }
        char to[PATH_MAX];
        // readlink adds no final null, so n alone gives the length.
        const ssize_t n = ::readlink(path.constData(), to, sizeof to);
        why = Localisation::Insert(Localisation::Txt_PrefsLienMort(), {FromNative(QByteArray(to, n > 0 ? int(n) : 0))});
        return {};
    }
    const QByteArray target(resolved);
    std::free(resolved);
    if (::stat(target.constData(), &st) != 0) why = QString::fromLocal8Bit(std::strerror(errno));
    else if (S_ISDIR(st.st_mode)) why = Localisation::Txt_PrefsLienDoss();
    else if (!S_ISREG(st.st_mode)) why = Localisation::Txt_PrefsLienAutre();
    else if (st.st_uid != ::geteuid()) why = Localisation::Txt_PrefsLienProprio();
    // `why` doubles as the verdict: it must arrive empty, or a good target is refused.
    return why.isEmpty() ? target : QByteArray();
}

}  // namespace prefs
