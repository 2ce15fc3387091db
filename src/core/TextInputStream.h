#pragma once

#include <QByteArray>
#include <QString>

#include "core/TextEncoding.h"

// Reads a text file line by line. A line ends at LF, CR LF or a lone CR; the line end
// is not part of the line. A final line end is not followed by an empty line: "a\n"
// is one line, "a\n\n" is "a" and "". With a UTF-8 (or Nil) encoding a byte-order mark
// at the start of the file is skipped. Lines are split on bytes, so the encoding must
// keep CR and LF as single bytes (UTF-8 and the 8-bit encodings do).
// Move-only; the file is closed with the object at the latest. Errors raise IOException.
class TextInputStream {
public:
    // Opens a file for reading (the path is turned into its on-disk bytes with ToNative).
    static TextInputStream Open(const QString& nativePath);

    TextInputStream(TextInputStream&& other) noexcept;
    TextInputStream& operator=(TextInputStream&& other) noexcept;
    TextInputStream(const TextInputStream&) = delete;
    TextInputStream& operator=(const TextInputStream&) = delete;
    ~TextInputStream();

    const TextEncoding& Encoding() const { return encoding_; }
    void SetEncoding(const TextEncoding& encoding) { encoding_ = encoding; }

    // True when every byte has been read.
    bool EndOfFile();
    // The next line, decoded ("" at the end of the file).
    QString ReadLine();
    // The next line's bytes as they are on disk, without the line end.
    QByteArray ReadLineBytes();
    // Everything not yet read, decoded, line ends included.
    QString ReadAll();
    void Close();

private:
    explicit TextInputStream(int fd, const QString& path);
    bool Fill();  // reads more bytes; false at the end of the file
    void SkipByteOrderMark();

    int fd_ = -1;
    QString path_;
    TextEncoding encoding_;
    QByteArray buffer_;
    qsizetype pos_ = 0;
    bool atEnd_ = false;
    bool started_ = false;
};
