/*
 * Keeps one process-wide table from type name to extension list, with a mutex around each access.
 * ToText writes an entry and DialogFilter reads it, so a type must be used as a text before its
 * name yields a filter.
 */
#include "core/FileType.h"

#include <QHash>
#include <mutex>

namespace {
std::mutex registryMutex;
QHash<QString, QString>& registry() {  // name -> extensions
    static QHash<QString, QString> r;
    return r;
}
}  // namespace

QString FileType::ToText() const {
    std::lock_guard<std::mutex> lock(registryMutex);
    registry().insert(name_, extensions_);
    return name_;
}

QString FileType::DialogFilter(const QString& name) {
    QString extensions;
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        auto it = registry().constFind(name);
        if (it == registry().constEnd()) return QString();
        extensions = it.value();
    }
    QStringList patterns;
    for (const QString& e : extensions.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString ext = e.trimmed();
        // ".txt; .md" becomes "*.txt *.md", and ".*" becomes a bare "*".
        patterns << (ext == QLatin1String(".*") ? QStringLiteral("*") : QLatin1Char('*') + ext);
    }
    if (patterns.isEmpty()) patterns << QStringLiteral("*");
    return name + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}
