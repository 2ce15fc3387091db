#include "prefs/PrefsFormat.h"

#include <QRegularExpression>

namespace prefs {

QString DefaultSymbols() {
    return QStringLiteral("◊\t•\t#\t?\t¿\t∆\t+\t-\t≠\t≈\t＜ー＞\tー＞\t＜ー\t―⊠\t⊠―\tƒ\t»");
}

bool ReadBool(const QString& value) {
    return value.trimmed().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
}

std::optional<std::int64_t> ReadNumber(const QString& value) {
    static const QRegularExpression number(QStringLiteral("^\\s*([+-]?)([0-9]+)"));
    const QRegularExpressionMatch m = number.match(value);
    if (!m.hasMatch()) return std::int64_t(0);
    const QString digits = m.captured(2);
    bool ok = false;
    const qulonglong magnitude = digits.toULongLong(&ok);
    if (!ok || magnitude > qulonglong(INT64_MAX)) return std::nullopt;
    const auto n = std::int64_t(magnitude);
    return m.captured(1) == QLatin1String("-") ? -n : n;
}

QString OneLine(const QString& text) {
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String(" "));
    t.replace(QLatin1Char('\r'), QLatin1Char(' '));
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return t;
}

}  // namespace prefs
