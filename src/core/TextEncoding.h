#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// A text encoding: the framework's numeric code, the IANA ("internet") name, a display
// name and the name the C library's iconv knows it by. A value type; the default value
// is the Nil encoding, which every conversion treats as UTF-8 (the encoding of every
// text the program handles without an explicit tag).
//
// UTF-8 is converted by Qt; every other encoding by iconv. Conversions never fail:
// a character the encoding cannot hold is written as "?", a byte sequence that is not
// valid in the encoding is read as U+FFFD; `lossless` (when given) tells whether that
// happened.
class TextEncoding {
public:
    TextEncoding() = default;
    TextEncoding(qint64 code, const QString& name, const QString& internetName, const QByteArray& iconvName);

    bool IsNil() const { return iconvName_.isEmpty(); }
    qint64 Code() const { return code_; }
    const QString& Name() const { return name_; }
    const QString& InternetName() const { return internetName_; }
    const QByteArray& IconvName() const { return iconvName_; }

    // True when the conversions can be done here (iconv knows the name); an encoding
    // that is not supported converts as UTF-8.
    bool IsSupported() const;

    // True when the bytes are a complete, well-formed sequence of this encoding.
    bool IsValidData(const QByteArray& bytes) const;

    // Text to bytes of this encoding.
    QByteArray Encode(const QString& text, bool* lossless = nullptr) const;
    // The text as this encoding can hold it, for a file meant to be read in it: a character
    // the encoding lacks becomes the encoding's own form of the same sign where it has one
    // (U+2206 INCREMENT is MacRoman's U+0394, …), else "?". linesWithLoss, when given, receives
    // the number of lines (cut at LF) where a character became "?". UTF-8 keeps the text whole.
    QString Representable(const QString& text, int* linesWithLoss = nullptr) const;
    // Bytes of this encoding to text.
    QString Decode(const QByteArray& bytes, bool* lossless = nullptr) const;

    // Same code and same converter (the display name does not make an encoding).
    bool operator==(const TextEncoding& other) const {
        return code_ == other.code_ && iconvName_ == other.iconvName_;
    }

    // Makes an encoding known to GetTextEncoding; the first one registered for a code
    // or an internet name wins. The framework's own encodings are known from the start.
    static void Register(const TextEncoding& encoding);

private:
    bool IsUtf8() const;

    qint64 code_ = 0;
    QString name_;
    QString internetName_;
    QByteArray iconvName_;
};

// The encoding of a framework code, Nil when none is known.
TextEncoding GetTextEncoding(qint64 code);
// The encoding of an internet name (letter case ignored), Nil when none is known.
TextEncoding GetTextEncoding(const QString& internetName);

// The framework's names for conversions: text to bytes, and bytes taken as text.
inline QByteArray ConvertEncoding(const QString& text, const TextEncoding& encoding) { return encoding.Encode(text); }
inline QString DefineEncoding(const QByteArray& bytes, const TextEncoding& encoding) { return encoding.Decode(bytes); }

// The encodings the framework names itself. The application's own table of encodings
// builds further entries with the constructor above.
namespace Encodings {
TextEncoding UTF8();
TextEncoding UTF16();
TextEncoding ASCII();
TextEncoding ISOLatin1();
TextEncoding MacRoman();
TextEncoding WindowsLatin1();
}  // namespace Encodings
