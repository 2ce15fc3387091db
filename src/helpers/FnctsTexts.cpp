/*
 * Splits messages, normalises and converts names, drops invalid bytes or characters, and prepares
 * typed text and captions. The functions hold no state between calls apart from one constant
 * marker string. Name work meets in NrmStgEnc, which Naff calls after its character swap. The
 * surrogate test serves both normalisation, which carries lone surrogates through, and the text
 * overload of NettoiBadEncod, which drops them. An unusable piece number or caption kind opens a
 * message box, and bytes that cannot be cleaned sound three beeps.
 */
#include "helpers/FnctsTexts.h"
#include "helpers/FnctsSounds.h"

#include "framework/Clipboard.h"
#include "framework/MessageBox.h"
#include "core/NativeName.h"
#include "system/NameRules.h"

#include <QApplication>
#include <QSysInfo>
#include <QtGlobal>

#include <set>

namespace Fncts {

namespace {

const QString& Marker() {
    static const QString marker = QStringLiteral("\u00BF%");
    return marker;
}

// Looks at both neighbours, so either half of a proper pair gives false. D83D followed by DE00 is
// a pair; DC80 after a plain letter is lone.
bool IsLoneSurrogateAt(const QString& s, qsizetype i) {
    const char16_t u = s.at(i).unicode();
    if (QChar::isHighSurrogate(u)) return !(i + 1 < s.size() && QChar::isLowSurrogate(s.at(i + 1).unicode()));
    if (QChar::isLowSurrogate(u)) return !(i > 0 && QChar::isHighSurrogate(s.at(i - 1).unicode()));
    return false;
}

// Normalises the runs between lone surrogates, which Qt would otherwise replace.
QString NormalisedKeepingEscapes(const QString& text, QString::NormalizationForm form) {
    QString out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!IsLoneSurrogateAt(text, i)) continue;
        out += text.mid(start, i - start).normalized(form);
        out += text.at(i);
        start = i + 1;
    }
    // The tail after the last lone surrogate; with none found, start is still 0 and the whole text
    // is normalised in one go.
    out += text.mid(start).normalized(form);
    return out;
}

// Code points removed from every typed text: the C0 controls but TAB, LF and CR.
bool IsFixedRemoval(char32_t c) { return c < 32 && c != 9 && c != 10 && c != 13; }

}  // namespace

QString FracTexte(const QString& message, int n) {
    const QStringList pieces = message.split(Marker());
    // k markers give k + 1 pieces: "a¿%b" has pieces 1 and 2, and n = 3 ends in the message box.
    if (n < 1 || n > pieces.size()) {
        MessageBox(QStringLiteral("Error ! Please contact the authors.\nFracTexte. Partie = ") + QString::number(n) +
                   QStringLiteral("\n \n") + message);
        return QString();
    }
    return pieces.at(n - 1);
}

QString NrmStgEnc(const QString& text, std::uint32_t form) {
    if (text.isEmpty()) return text;
    switch (form) {
        case kNrmFormD: return NormalisedKeepingEscapes(text, QString::NormalizationForm_D);
        case kNrmFormKD: return NormalisedKeepingEscapes(text, QString::NormalizationForm_KD);
        case kNrmFormKC: return NormalisedKeepingEscapes(text, QString::NormalizationForm_KC);
        default: return NameRules::NameKey(text);  // C, the default marker and unknown values
    }
}

QString Naff(const QString& name, bool toDisplay, bool normalise) {
    QString out = name;
    // The way back ignores normalise.
    if (!toDisplay) return out.replace(u'/', u':');
    out.replace(u':', u'/');
    return normalise ? NrmStgEnc(out) : out;
}

QString NettoiBadEncod(const QByteArray& bytes, const TextEncoding& encoding) {
    if (bytes.isEmpty()) return QString();
    // A Nil encoding is treated as UTF-8.
    const bool utf8 = encoding.IsNil() || encoding == Encodings::UTF8();
    const auto valid = [&](qsizetype from, qsizetype length) {
        return utf8 ? IsValidUtf8(bytes.constData() + from, length) : encoding.IsValidData(bytes.mid(from, length));
    };
    // At each place keep the shortest valid character (one to four bytes); a byte that
    // starts none is dropped alone, so a bad byte never takes its neighbours with it.
    QByteArray kept;
    kept.reserve(bytes.size());
    qsizetype at = 0;
    while (at < bytes.size()) {
        // In UTF-8 a byte below 0x80 is a whole character. Other encodings give no such promise
        // and go through the search below.
        if (utf8 && uchar(bytes[at]) < 0x80) {
            kept.append(bytes[at++]);
            continue;
        }
        qsizetype length = 0;
        // For the UTF-8 bytes 41 C3 28, C3 fails alone and with 28, and the end of the data stops
        // the search. C3 is dropped and "A(" remains.
        for (qsizetype w = 1; w <= 4 && at + w <= bytes.size(); ++w) {
            if (valid(at, w)) {
                length = w;
                break;
            }
        }
        if (length == 0) {
            ++at;
            continue;
        }
        kept.append(bytes.constData() + at, length);
        at += length;
    }
    if (!(utf8 ? IsValidUtf8(kept.constData(), kept.size()) : encoding.IsValidData(kept))) {
        BeepNbT(3);
        return QString();
    }
    return utf8 ? FromNative(kept) : encoding.Decode(kept);
}

QString NettoiBadEncod(const QString& text) {
    QString out;
    out.reserve(text.size());
    // Neighbours are read from text, not from out: D83D D83D DE00 loses its first unit and keeps
    // the pair.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!IsLoneSurrogateAt(text, i)) out += text.at(i);
    }
    return out;
}

QString MyCstr(bool value, int style) {
    switch (style) {
        case 0: return value ? QStringLiteral("True") : QStringLiteral("False");
        case 1: return value ? QStringLiteral("1") : QStringLiteral("0");
        case 2: return value ? QStringLiteral("Y") : QStringLiteral("N");
        default: return QString();
    }
}

void PressPapTxt(const QString& text) {
    Clipboard board;
    board.SetText(text);
    board.Close();
}

QString TypeCompil(const QString& separator, const QString& bits) {
    // QT_VERSION_STR is the Qt version compiled against, not the one loaded at run time.
    return QStringLiteral("Linux ") + QSysInfo::buildCpuArchitecture() + QLatin1Char(' ') + bits + separator +
           QStringLiteral("Qt ") + QStringLiteral(QT_VERSION_STR);
}

QString PurgeTexte(const QString& text, int maxLength, const QString& forbidden, const QString& separators,
                   bool trimSeparators, bool joinLines) {
    if (text.isEmpty()) return QString();
    std::set<char32_t> removed;
    for (char32_t c : forbidden.toUcs4()) removed.insert(c);
    if (joinLines) {
        // Line breaks vanish without a space in their place: "a\nb" becomes "ab".
        removed.insert(U'\r');
        removed.insert(U'\n');
    }
    std::set<char32_t> seps;
    for (char32_t c : separators.toUcs4()) seps.insert(c);

    std::u32string out;
    // Working in whole code points keeps the length limit from splitting a surrogate pair.
    for (char32_t c : text.toUcs4()) {
        // Removal comes before the separator test, so a control character between two "-"
        // separators still leaves one "-".
        if (IsFixedRemoval(c) || removed.count(c)) continue;
        // A separator right after the same separator is a doubled one.
        if (seps.count(c) && !out.empty() && out.back() == c) continue;
        out.push_back(c);
    }
    if (trimSeparators && !seps.empty()) {
        size_t first = 0;
        while (first < out.size() && seps.count(out[first])) ++first;
        out.erase(0, first);
        while (!out.empty() && seps.count(out.back())) out.pop_back();
    }
    // Cutting follows trimming, so leading separators use up none of the limit: "--abcd" with "-"
    // trimmed and a limit of 3 gives "abc".
    if (maxLength > 0 && out.size() > size_t(maxLength)) out.resize(size_t(maxLength));
    return QString::fromUcs4(out.data(), qsizetype(out.size()));
}

QString MenuLabEt(const QString& text, bool toControl, int kind) {
    if (kind < 0 || kind > 3) {
        MessageBox(QStringLiteral("Error !\nPlease contact the authors.\nMenuLabEt, CeTypObj = ") + QString::number(kind));
        return text;
    }
    QString out = text;
    // Doubling applies to kind 2 as well; only the way back treats it differently.
    if (toControl) return out.replace(QLatin1String("&"), QLatin1String("&&"));
    if (kind == 2) return out;
    return out.replace(QLatin1String("&&"), QLatin1String("&"));
}

}  // namespace Fncts
