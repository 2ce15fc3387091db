// The rule shared by the delete prefix and the history folder's name.

#include "app/App.h"
#include "core/Thread.h"

namespace {

// The characters a prefix or a history folder name may hold, besides printable ASCII.
const QString& ExtraAllowed() {
    static const QString extra = QString::fromUtf8(
        "\u00A0"
        "¡¢£¥§ª«¬®°±µ¶º»¿\u00A9"
        "ÆØßæ÷øŒœƒ\u03A9\u03C0"
        "\u2013\u2014\u2018\u2019\u201C\u201D†•…"
        "€™"
        "∂∆∏∑√∞∫≈≠≤≥"
        "◊\uF8FF");
    return extra;
}

bool Allowed(QChar c) {
    const char16_t u = c.unicode();
    if (u == u' ') return true;
    if (u >= u'!' && u <= u'~') return u != u'.' && u != u'/' && u != u':' && u != u'^' && u != u'`';
    return ExtraAllowed().contains(c);
}

}  // namespace

const QString& App::CarsNomTrash() {
    static const QString list = QStringLiteral("\"!#$%&'()*+,- 0123456789;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                               "abcdefghijklmnopqrstuvwxyz[\\]_{|}~"
                                               "†°¢£§•¶ß®©™≠ÆØ∞±≤≥¥µ∂∑∏π∫ªºΩæø¿¡¬√ƒ≈∆«»…\u00A0"
                                               "Œœ–÷—“”‘’◊€\uF8FF");
    return list;
}

bool App::CtrlTextNomTrash(const QString& text, std::int64_t maxLength) {
    if (text.trimmed().isEmpty()) return true;
    // A size type: a text of any length is measured exactly, never wrapped.
    if (static_cast<std::int64_t>(text.size()) > maxLength) return true;
    return !CarRefuseNomTrash(text).isEmpty();
}

QString App::CarRefuseNomTrash(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Looked up without regard to case.
        if (!Allowed(c) && !Allowed(c.toLower()) && !Allowed(c.toUpper())) {
            const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
            return text.mid(i, pair ? 2 : 1);
        }
        Thread::YieldToNext();
    }
    return QString();
}
