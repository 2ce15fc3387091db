#include "app/JournalPathColumn.h"

#include <QStringDecoder>

#include <cstring>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Names are kept as UTF-8, half the size of their text for most names. A text UTF-8 cannot carry
// back unchanged (a lone surrogate stands for a byte of a name that is not UTF-8) is kept as its
// UTF-16 code units behind this byte, which never begins UTF-8.
constexpr char kUtf16 = char(0xFF);

}  // namespace

void JournalPathColumn::clear() {
    lines_.clear();
    folders_.clear();
}

void JournalPathColumn::append(const QString& text) {
    if (text.isNull()) {
        lines_.push_back(JournalNames::kNone);
        return;
    }
    // The last ":" but a final one: a folder's own text ends with one.
    const qsizetype colon = text.size() < 2 ? -1 : text.lastIndexOf(u':', text.size() - 2);
    const qsizetype split = colon + 1;
    if (split == text.size() || folders_.contains(text)) {
        lines_.push_back(folders_.Index(text));
        return;
    }
    const QStringView name = QStringView(text).sliced(split);
    // An empty folder part must give back an empty text, never a null one.
    const std::uint32_t folder = folders_.Index(split == 0 ? QString(u""_s) : text.left(split));
    if (name.isValidUtf16()) {
        lines_.push_back(folder, name.toUtf8());
        return;
    }
    QByteArray raw(1, kUtf16);
    raw.append(reinterpret_cast<const char*>(name.utf16()), name.size() * qsizetype(sizeof(char16_t)));
    lines_.push_back(folder, raw);
}

QString JournalPathColumn::at(qsizetype j) const {
    if (j < 0 || j >= size()) throw std::out_of_range("journal column index");
    const JournalNames::Entry e = lines_.at(std::size_t(j));
    if (e.folder == JournalNames::kNone) return QString();
    const QString& folder = folders_[e.folder];
    if (!e.hasName) return folder;
    QString text;
    if (!e.name.isEmpty() && e.name.front() == kUtf16) {
        const QByteArrayView units = e.name.sliced(1);
        text.reserve(folder.size() + units.size() / 2);
        text.append(folder);
        for (qsizetype i = 0; i + 1 < units.size(); i += 2) {
            char16_t u = 0;
            std::memcpy(&u, units.data() + i, sizeof u);
            text.append(QChar(u));
        }
        return text;
    }
    text.reserve(folder.size() + e.name.size());
    // QString::fromUtf8 would drop a name's leading U+FEFF as a byte-order mark.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    text.append(folder).append(QString(utf8(e.name)));
    return text;
}

std::size_t JournalPathColumn::HeapBytes() const {
    return lines_.HeapBytes() + folders_.HeapBytes(sizeof(char16_t));
}
