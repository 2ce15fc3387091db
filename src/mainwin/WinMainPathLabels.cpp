// The two path labels: a folder's path text is shown as its Linux path, wrapped to the label's
// width, smaller when it would need more than two lines, and read back exactly as it was written.
#include "config/WinMain.h"

#include "framework/DesktopLabel.h"
#include "framework/Graphics.h"
#include "helpers/FnctsPaths.h"
#include "system/DiskQuery.h"

#include <QFontMetricsF>
#include <QHash>
#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// The size the labels were designed with, taken at the first write and kept for the run.
std::int16_t DefStTextSize = 0;

// What each label was last given and what it shows for it: the shown text alone cannot tell a
// line end of the path from one the wrapping added.
struct Written {
    QString shown;
    QString path;
    QString linuxPath;  // what the text was made from: volumes may share a name, so the path text may not tell
    QString away;       // and the words over it: a folder gone from a disk that stays leaves the path as it was
    double width = 0;  // the room and font the text was wrapped for
    double size = 0;
    QString font;
};
QHash<const DesktopLabel*, Written>& WrittenTexts() {
    static QHash<const DesktopLabel*, Written> table;
    return table;
}

// Lines of at most `width` pixels each, every one the longest beginning of what is left that
// fits (at least one character); breaks fall at any character (a surrogate pair is one).
QString Wrap(const QString& path, const QFontMetricsF& metrics, double width) {
    // Offsets of the character boundaries of the path.
    std::vector<qsizetype> ends;
    for (qsizetype u = 0; u < path.size();) {
        u += (path.at(u).isHighSurrogate() && u + 1 < path.size() && path.at(u + 1).isLowSurrogate()) ? 2 : 1;
        ends.push_back(u);
    }
    QString out;
    size_t from = 0;  // first character of what is left
    const auto start = [&] { return from == 0 ? qsizetype(0) : ends[from - 1]; };
    const auto prefix = [&](size_t n) { return path.mid(start(), ends[std::min(from + n, ends.size()) - 1] - start()); };
    const auto fits = [&](size_t n) { return metrics.horizontalAdvance(prefix(n)) <= width; };
    while (from < ends.size()) {
        const size_t left = ends.size() - from;
        if (left == 1 || fits(left)) {
            out += path.mid(start());
            break;
        }
        // A longer beginning is never narrower, so the longest that fits is found by halving.
        size_t lo = 1, hi = left - 1;
        while (lo < hi) {
            const size_t mid = (lo + hi + 1) / 2;
            if (fits(mid)) lo = mid;
            else hi = mid - 1;
        }
        out += prefix(lo) + u'\n';
        from += lo;
    }
    return out;
}

}  // namespace

void WinMain::StTextEcrire(DesktopLabel* label, const QString& pathText, const FolderItem& item) {
    if (!label || !StTextDossSource) return;
    if (DefStTextSize == 0) DefStTextSize = std::int16_t(StTextDossSource->FontSize());
    const double width = StTextDossSource->Width() - 5;
    // The label keeps the stored text for its readers and shows the Linux path of the folder itself;
    // a waiting side is shown under words that say why (its disk by name when it is not plugged in).
    const bool source = label == StTextDossSource;
    const QString away = item.IsNil() ? AwayWords(pathText, QString(), SideDisk(source),
                                                  source ? SrcChoiceWaits : CibChoiceWaits, nullptr, SideBeside(source))
                                      : QString();
    QString linuxPath = Fncts::AwayPath_f(pathText);
    if (Fncts::AbsentVolume_f(pathText).isEmpty()) {
        // Which of the disks of its name holds it is asked of them; one that does not answer leaves the
        // folder's own path, or the disk's name and the names below it.
        if (!item.IsNil()) linuxPath = Fncts::ShownItemPath_f(item, true);
        QStringList paths = Fncts::ReachedPaths_f(pathText);
        if (!item.IsNil()) paths << item.NativePath();
        DiskQuery::Ask<QString>(
            paths,
            [pathText, item] {
                // A side that waits while several disks of its name are there is none of their folders.
                if (item.IsNil() && Fncts::DiskPaths_f(pathText).size() > 1) return Fncts::AwayPath_f(pathText);
                return Fncts::ShownPathNear_f(pathText, item, true);
            },
            linuxPath);
    }
    // Writing the same path again (every change of a setting does) costs nothing: measuring
    // and wrapping it are most of the work, and the label already shows the result.
    if (const auto it = WrittenTexts().constFind(label);
        it != WrittenTexts().cend() && it->path == pathText && it->linuxPath == linuxPath && it->away == away &&
        it->width == width && label->FontSize() == it->size && label->FontName() == it->font &&
        label->Text() == it->shown)
        return;
    double size = DefStTextSize;
    QFontMetricsF metrics(Graphics::FontFor(label->FontName(), size));
    if (metrics.horizontalAdvance(linuxPath) > (away.isEmpty() ? 2 : 1) * width) {
        size = DefStTextSize - 3;
        metrics = QFontMetricsF(Graphics::FontFor(label->FontName(), size));
    }
    label->SetFontSize(size);
    // Our labels show "&" as it is, so it is not doubled as a mnemonic escape would need.
    const QString shown = away.isEmpty() ? Wrap(linuxPath, metrics, width) : away + u'\n' + Wrap(linuxPath, metrics, width);
    label->SetText(shown);
    WrittenTexts().insert(label, {shown, pathText, linuxPath, away, width, size, label->FontName()});
}

QString WinMain::StTextLire(const QString& shown) {
    for (const Written& w : WrittenTexts())
        if (w.shown == shown) return w.path;
    // A text that was not written here (typed into the selectable label is impossible, but a
    // caller may pass any text): only the wrapping is undone.
    QString t = shown;
    t.remove(u'\n');
    return t;
}
