#include "core/TextEncoding.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>

#include "core/NativeName.h"

namespace {

// One iconv conversion descriptor, closed with the object.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts as much of [in, in + inLeft) as it can into out (grown as needed);
    // a null `in` flushes the shift state. Returns 0 or the errno that stopped it.
    int run(const char*& in, size_t& inLeft, QByteArray& out, qsizetype& used) {
        for (;;) {
            if (out.size() - used < 16) out.resize(out.size() * 2 + 64);
            char* outPtr = out.data() + used;
            size_t outLeft = static_cast<size_t>(out.size() - used);
            char* inPtr = const_cast<char*>(in);
            const size_t r = in ? iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) : iconv(cd_, nullptr, nullptr, &outPtr, &outLeft);
            const int err = errno;
            used = outPtr - out.data();
            if (in) in = inPtr;
            if (r != static_cast<size_t>(-1)) return 0;
            if (err != E2BIG) return err;
            out.resize(out.size() * 2 + 64);
        }
    }

private:
    iconv_t cd_;
};

// Length of the UTF-8 sequence that begins with this byte (1 for a stray byte).
size_t Utf8Length(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

const char kReplacementUtf8[] = "\xEF\xBF\xBD";  // U+FFFD

// Bytes of `from` to UTF-8; invalid or truncated sequences become U+FFFD.
bool DecodeToUtf8(const QByteArray& fromName, const QByteArray& bytes, QByteArray& out, bool& clean) {
    Converter cv("UTF-8", fromName.constData());
    if (!cv.ok()) return false;
    clean = true;
    out.resize(bytes.size() * 2 + 64);
    qsizetype used = 0;
    const char* in = bytes.constData();
    size_t inLeft = static_cast<size_t>(bytes.size());
    while (inLeft > 0) {
        const int err = cv.run(in, inLeft, out, used);
        if (err == 0) break;
        clean = false;
        // Append the replacement through the same buffer logic: it is already UTF-8.
        const char* rep = kReplacementUtf8;
        if (out.size() - used < 3) out.resize(out.size() * 2 + 64);
        memcpy(out.data() + used, rep, 3);
        used += 3;
        if (err == EILSEQ) {
            ++in;
            --inLeft;
        } else {
            break;  // EINVAL: a sequence cut off at the end
        }
    }
    const char* none = nullptr;
    size_t zero = 0;
    cv.run(none, zero, out, used);
    out.resize(used);
    return true;
}

// UTF-8 to bytes of `to`; characters the encoding cannot hold become "?".
bool EncodeFromUtf8(const QByteArray& toName, const QByteArray& utf8, QByteArray& out, bool& clean) {
    Converter cv(toName.constData(), "UTF-8");
    if (!cv.ok()) return false;
    clean = true;
    out.resize(utf8.size() * 2 + 64);
    qsizetype used = 0;
    const char* in = utf8.constData();
    size_t inLeft = static_cast<size_t>(utf8.size());
    while (inLeft > 0) {
        const int err = cv.run(in, inLeft, out, used);
        if (err == 0) break;
        clean = false;
        if (err != EILSEQ) break;
        // The "?" goes through the converter too, so a stateful encoding stays consistent.
        const char* q = "?";
        size_t qLeft = 1;
        cv.run(q, qLeft, out, used);
        const size_t skip = std::min(Utf8Length(static_cast<unsigned char>(*in)), inLeft);
        in += skip;
        inLeft -= skip;
    }
    const char* none = nullptr;
    size_t zero = 0;
    cv.run(none, zero, out, used);
    out.resize(used);
    return true;
}

// Lone surrogates have no UTF-8 form: they become "?".
QString WithoutLoneSurrogates(const QString& text, bool& clean) {
    clean = true;
    QString result;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        bool lone = false;
        if (c.isHighSurrogate()) {
            if (i + 1 < n && text.at(i + 1).isLowSurrogate()) {
                if (!clean) result.append(c).append(text.at(i + 1));
                ++i;
                continue;
            }
            lone = true;
        } else if (c.isLowSurrogate()) {
            lone = true;
        }
        if (lone && clean) {
            clean = false;
            result = text.left(i);
        }
        if (!clean) result.append(lone ? QChar(u'?') : c);
    }
    return clean ? text : result;
}

struct Registry {
    QMutex mutex;
    QList<TextEncoding> list;
    Registry() {
        list = {Encodings::UTF8(),     Encodings::UTF16(),    Encodings::ASCII(),
                Encodings::ISOLatin1(), Encodings::MacRoman(), Encodings::WindowsLatin1()};
    }
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

TextEncoding::TextEncoding(qint64 code, const QString& name, const QString& internetName, const QByteArray& iconvName)
    : code_(code), name_(name), internetName_(internetName), iconvName_(iconvName) {}

bool TextEncoding::IsUtf8() const {
    return IsNil() || iconvName_.compare("UTF-8", Qt::CaseInsensitive) == 0 ||
           iconvName_.compare("UTF8", Qt::CaseInsensitive) == 0;
}

bool TextEncoding::IsSupported() const {
    if (IsNil()) return false;
    if (IsUtf8()) return true;
    Converter cv("UTF-8", iconvName_.constData());
    return cv.ok();
}

bool TextEncoding::IsValidData(const QByteArray& bytes) const {
    if (!IsUtf8()) {
        QByteArray out;
        bool clean = true;
        if (DecodeToUtf8(iconvName_, bytes, out, clean)) return clean;
    }
    return IsValidUtf8(bytes.constData(), bytes.size());
}

QByteArray TextEncoding::Encode(const QString& text, bool* lossless) const {
    bool clean = true;
    const QByteArray utf8 = WithoutLoneSurrogates(text, clean).toUtf8();
    if (!IsUtf8()) {
        QByteArray out;
        bool converted = true;
        if (EncodeFromUtf8(iconvName_, utf8, out, converted)) {
            if (lossless) *lossless = clean && converted;
            return out;
        }
    }
    if (lossless) *lossless = clean;
    return utf8;
}

QString TextEncoding::Representable(const QString& text, int* linesWithLoss) const {
    if (linesWithLoss) *linesWithLoss = 0;
    if (IsUtf8()) return text;
    // Signs that Unicode codes twice, as a symbol and as a letter: tables of old encodings
    // usually map their byte to only one of the two.
    static const QHash<char32_t, char32_t> twins{{0x2206, 0x0394}, {0x0394, 0x2206}, {0x2126, 0x03A9},
                                                 {0x03A9, 0x2126}, {0x00B5, 0x03BC}, {0x03BC, 0x00B5}};
    QHash<char32_t, QString> shown;  // what each character becomes; empty = lost
    const auto holds = [this](char32_t c) {
        bool ok = false;
        Encode(QString::fromUcs4(&c, 1), &ok);
        return ok;
    };
    const auto form = [&](char32_t c) -> QString {
        auto it = shown.constFind(c);
        if (it != shown.constEnd()) return *it;
        QString f;
        if (holds(c)) f = QString::fromUcs4(&c, 1);
        else if (const auto twin = twins.constFind(c); twin != twins.constEnd() && holds(*twin))
            f = QString::fromUcs4(&*twin, 1);
        shown.insert(c, f);
        return f;
    };
    QString out;
    out.reserve(text.size());
    bool lineLost = false;
    int lost = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch == u'\n') {
            if (lineLost) ++lost;
            lineLost = false;
            out.append(ch);
            continue;
        }
        if (ch.unicode() < 0x80) {
            out.append(ch);
            continue;
        }
        char32_t c = ch.unicode();
        if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(ch, text.at(i + 1));
            ++i;
        } else if (ch.isSurrogate()) {
            c = 0;  // a lone half (a name that was not UTF-8) has no form anywhere
        }
        const QString f = c ? form(c) : QString();
        if (f.isEmpty()) {
            out.append(u'?');
            lineLost = true;
        } else {
            out.append(f);
        }
    }
    if (lineLost) ++lost;
    if (linesWithLoss) *linesWithLoss = lost;
    return out;
}

QString TextEncoding::Decode(const QByteArray& bytes, bool* lossless) const {
    // QString::fromUtf8 would drop a leading U+FEFF as a byte-order mark: a text's own first
    // character is kept (a stream skips the mark of its file itself).
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    if (!IsUtf8()) {
        QByteArray out;
        bool clean = true;
        if (DecodeToUtf8(iconvName_, bytes, out, clean)) {
            if (lossless) *lossless = clean;
            return utf8(out);
        }
    }
    if (lossless) *lossless = IsValidUtf8(bytes.constData(), bytes.size());
    return utf8(bytes);
}

void TextEncoding::Register(const TextEncoding& encoding) {
    Registry& r = TheRegistry();
    QMutexLocker lock(&r.mutex);
    r.list.append(encoding);
}

TextEncoding GetTextEncoding(qint64 code) {
    Registry& r = TheRegistry();
    QMutexLocker lock(&r.mutex);
    for (const TextEncoding& e : r.list) {
        if (e.Code() == code) return e;
    }
    return {};
}

TextEncoding GetTextEncoding(const QString& internetName) {
    if (internetName.isEmpty()) return {};
    Registry& r = TheRegistry();
    QMutexLocker lock(&r.mutex);
    for (const TextEncoding& e : r.list) {
        if (e.InternetName().compare(internetName, Qt::CaseInsensitive) == 0) return e;
    }
    return {};
}

// Codes are the framework's base codes (Unicode formats carry their format in the high bits).
namespace Encodings {
TextEncoding UTF8() { return {0x08000100, QStringLiteral("UTF8"), QStringLiteral("UTF-8"), "UTF-8"}; }
TextEncoding UTF16() { return {0x100, QStringLiteral("UTF16"), QStringLiteral("UTF-16"), "UTF-16"}; }
TextEncoding ASCII() { return {0x600, QStringLiteral("ASCII"), QStringLiteral("US-ASCII"), "ASCII"}; }
TextEncoding ISOLatin1() { return {0x201, QStringLiteral("ISOLatin1"), QStringLiteral("ISO-8859-1"), "ISO-8859-1"}; }
TextEncoding MacRoman() { return {0, QStringLiteral("MacRoman"), QStringLiteral("macintosh"), "MACINTOSH"}; }
TextEncoding WindowsLatin1() {
    return {0x500, QStringLiteral("WindowsLatin1"), QStringLiteral("windows-1252"), "CP1252"};
}
}  // namespace Encodings
