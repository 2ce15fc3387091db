/*
 * Turns a comma-separated width text into typed entries, turns entries back into text, and lays
 * entries out as pixel widths for a given total. The functions share no state: parsed entries feed
 * both the formatting and the layout, and the layout can be run again for another total because it
 * leaves the entries untouched.
 */
#include "framework/DesktopListBoxColumns.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

std::vector<ListBoxColumnWidth> ParseListBoxColumnWidths(const QString& text, int columnCount) {
    // The default entry is a share of weight 1, so a rejected part needs no branch of its own:
    // "-5" or "abc" just leaves the default in place.
    std::vector<ListBoxColumnWidth> out(static_cast<size_t>(std::max(0, columnCount)));
    const QStringList parts = text.split(QLatin1Char(','));
    for (int c = 0; c < columnCount && c < parts.size(); ++c) {
        const QString p = parts[c].trimmed();
        ListBoxColumnWidth& e = out[static_cast<size_t>(c)];
        bool ok = false;
        if (p.endsWith(QLatin1Char('*'))) {
            const QString w = p.chopped(1).trimmed();
            const double v = w.isEmpty() ? 1.0 : w.toDouble(&ok);
            // A bare "*" leaves ok false, so the empty weight is accepted by a test of its own.
            if (w.isEmpty() || (ok && v >= 0)) e = {ListBoxColumnWidth::Kind::Share, v};
        } else if (p.endsWith(QLatin1Char('%'))) {
            const double v = p.chopped(1).trimmed().toDouble(&ok);
            if (ok && v >= 0) e = {ListBoxColumnWidth::Kind::Percent, v};
        } else {
            const double v = p.toDouble(&ok);
            // Pixels are floored here, "22.7" becoming 22, so writing them back as whole numbers
            // loses nothing.
            if (ok && v >= 0) e = {ListBoxColumnWidth::Kind::Pixels, std::floor(v)};
        }
    }
    return out;
}

QString FormatListBoxColumnWidths(const std::vector<ListBoxColumnWidth>& entries) {
    QStringList parts;
    for (const ListBoxColumnWidth& e : entries) {
        switch (e.kind) {
        case ListBoxColumnWidth::Kind::Pixels: parts << QString::number(static_cast<long long>(e.value)); break;
        case ListBoxColumnWidth::Kind::Percent: parts << QString::number(e.value) + QLatin1Char('%'); break;
        case ListBoxColumnWidth::Kind::Share:
            parts << (e.value == 1 ? QStringLiteral("*") : QString::number(e.value) + QLatin1Char('*'));
            break;
        }
    }
    return parts.join(QLatin1Char(','));
}

std::vector<int> LayoutListBoxColumnWidths(const std::vector<ListBoxColumnWidth>& entries, int totalWidth,
                                           const std::vector<int>& minimum, const std::vector<int>& maximum) {
    const size_t n = entries.size();
    std::vector<int> w(n, 0);
    // The minimum is applied after the maximum and wins a conflict: width 80 with maximum 50 and
    // minimum 60 ends at 60.
    const auto bounded = [&](size_t c) {
        if (c < maximum.size() && maximum[c] >= 0) w[c] = std::min(w[c], maximum[c]);
        // An explicit 0 hides the column whatever its minimum.
        const bool hidden = entries[c].kind == ListBoxColumnWidth::Kind::Pixels && entries[c].value == 0;
        if (c < minimum.size() && !hidden) w[c] = std::max(w[c], minimum[c]);
    };
    long long fixed = 0;
    double weights = 0;
    for (size_t c = 0; c < n; ++c) {
        const ListBoxColumnWidth& e = entries[c];
        if (e.kind == ListBoxColumnWidth::Kind::Pixels) {
            // The cap keeps a huge entry within the range of int before the conversion.
            w[c] = static_cast<int>(std::min<double>(e.value, 1 << 24));
        } else if (e.kind == ListBoxColumnWidth::Kind::Percent) {
            w[c] = static_cast<int>(std::floor(std::max(0, totalWidth) * e.value / 100.0));
        } else {
            weights += e.value;
            continue;
        }
        // The shares fill what the fixed columns leave at their bounded widths.
        bounded(c);
        fixed += w[c];
    }
    // The last share column takes the rounding remainder, so the shares fill the rest exactly.
    long long rest = std::max<long long>(0, totalWidth - fixed);
    // With a total of 300, "50,*,2*" leaves 250: the first share gets floor(250 / 3) = 83, the
    // last 250 - 83 = 167. Without a positive weight the shares stay at 0 here.
    if (weights > 0) {
        long long given = 0;
        size_t last = n;
        // Weight 0 is passed over, or a trailing "0*" would receive the remainder.
        for (size_t c = 0; c < n; ++c)
            if (entries[c].kind == ListBoxColumnWidth::Kind::Share && entries[c].value > 0) last = c;
        for (size_t c = 0; c < n; ++c) {
            if (entries[c].kind != ListBoxColumnWidth::Kind::Share) continue;
            if (c == last) {
                w[c] = static_cast<int>(rest - given);
            } else {
                w[c] = static_cast<int>(std::floor(rest * entries[c].value / weights));
                given += w[c];
            }
        }
    }
    // Shares meet their bounds only now, and what a bound takes or gives is not shared out again,
    // so the sum can then differ from the total.
    for (size_t c = 0; c < n; ++c) bounded(c);
    return w;
}
