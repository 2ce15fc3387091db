#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

#include "core/TextEncoding.h"

// Writes a text file that replaces any file of that name, all at once: the text goes to
// a hidden temporary file in the same folder, which Close() flushes to the disk and
// renames over the target (keeping the old file's permissions). Until Close() succeeds
// the old file is untouched; a stream dropped without Close(), or whose Close() fails,
// removes its temporary file. A symbolic link at the target is replaced, not followed:
// callers resolve links first. Move-only; errors raise IOException.
class TextOutputStream {
public:
    // The temporary file has a name of core/TemporaryName.h, so every listing ignores it,
    // and one left by a killed process is recognised as such.

    // Starts a new, empty file in place of any file at the path (ToNative gives its bytes).
    static TextOutputStream Create(const QString& nativePath);

    TextOutputStream(TextOutputStream&& other) noexcept;
    TextOutputStream& operator=(TextOutputStream&& other) noexcept;
    TextOutputStream(const TextOutputStream&) = delete;
    TextOutputStream& operator=(const TextOutputStream&) = delete;
    ~TextOutputStream();

    const TextEncoding& Encoding() const { return encoding_; }
    void SetEncoding(const TextEncoding& encoding) { encoding_ = encoding; }
    // The line end WriteLine appends (LF unless set).
    const QString& Delimiter() const { return delimiter_; }
    void SetDelimiter(const QString& delimiter) { delimiter_ = delimiter; }

    void Write(const QString& text);
    void WriteLine(const QString& text);
    // Bytes as they are, whatever the encoding: names that are not UTF-8 keep their bytes.
    void WriteBytes(const QByteArray& bytes);
    // Makes the written text the file's content. `wanted`, when given, is asked once the text is on the
    // disk, just before it replaces the old file: false discards it instead, the old file untouched.
    void Close(const std::function<bool()>& wanted = {});
    // Makes several streams' texts their files' contents at once: every file reaches the disk
    // before any replaces its old file, and each folder once after the renames, so one commit of
    // the file system's journal serves them all. A stream that fails is discarded (its old file
    // stands) and the others still go. Null entries are skipped. For each entry: whether its text
    // is now the file's content.
    static std::vector<bool> CloseTogether(const std::vector<TextOutputStream*>& streams);

private:
    TextOutputStream() = default;
    void Discard() noexcept;

    int fd_ = -1;
    QString path_;
    QByteArray target_;     // on-disk path of the file
    QByteArray temporary_;  // on-disk path of the temporary file
    TextEncoding encoding_;
    QString delimiter_ = QStringLiteral("\n");
};
