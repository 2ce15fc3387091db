/*
 * Reads a file through a raw descriptor into a byte buffer and hands it out as lines or as one
 * remaining block. Fill alone reads from the descriptor; the other methods take bytes from pos_
 * onwards and call it when they run short. Reading first passes through SkipByteOrderMark, which
 * looks at the encoding only once, so SetEncoding has to come before the first read to affect it.
 */
#include "core/TextInputStream.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Exceptions.h"
#include "core/NativeName.h"

namespace {
constexpr qsizetype kChunk = 64 * 1024;
}

TextInputStream TextInputStream::Open(const QString& nativePath) {
    const QByteArray native = ToNative(nativePath);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw IOErrorFromErrno(errno, QStringLiteral("open ") + nativePath);
    struct stat st {};
    // Opening a folder with O_RDONLY succeeds, so folders are refused here. st starts zeroed:
    // after a failed fstat it does not look like a folder, and errno is the code reported.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        throw IOErrorFromErrno(err, QStringLiteral("open ") + nativePath);
    }
    return TextInputStream(fd, nativePath);
}

TextInputStream::TextInputStream(int fd, const QString& path) : fd_(fd), path_(path) {}

TextInputStream::TextInputStream(TextInputStream&& other) noexcept
    : fd_(other.fd_),
      path_(std::move(other.path_)),
      encoding_(std::move(other.encoding_)),
      buffer_(std::move(other.buffer_)),
      pos_(other.pos_),
      atEnd_(other.atEnd_),
      started_(other.started_) {
    // One object owns the descriptor; with -1 here the moved-from stream closes nothing.
    other.fd_ = -1;
}

TextInputStream& TextInputStream::operator=(TextInputStream&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
        path_ = std::move(other.path_);
        encoding_ = std::move(other.encoding_);
        buffer_ = std::move(other.buffer_);
        pos_ = other.pos_;
        atEnd_ = other.atEnd_;
        started_ = other.started_;
    }
    return *this;
}

TextInputStream::~TextInputStream() {
    if (fd_ >= 0) ::close(fd_);
}

bool TextInputStream::Fill() {
    if (fd_ < 0) throw IOErrorFromErrno(EBADF, QStringLiteral("read ") + path_);
    if (atEnd_) return false;
    // Drops the bytes already handed out. Indexes into buffer_ taken before a call may be stale
    // after it; only distances from pos_ stay valid.
    if (pos_ > 0) {
        buffer_.remove(0, pos_);
        pos_ = 0;
    }
    const qsizetype old = buffer_.size();
    buffer_.resize(old + kChunk);
    ssize_t n;
    do {
        n = ::read(fd_, buffer_.data() + old, kChunk);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        const int err = errno;
        buffer_.resize(old);
        throw IOErrorFromErrno(err, QStringLiteral("read ") + path_);
    }
    buffer_.resize(old + n);
    if (n == 0) atEnd_ = true;
    return n > 0;
}

void TextInputStream::SkipByteOrderMark() {
    if (started_) return;
    started_ = true;
    if (!encoding_.IsNil() && encoding_.Code() != Encodings::UTF8().Code()) return;
    // One read may bring fewer than three bytes, hence the loop. A file shorter than the mark ends
    // it and fails the comparison below.
    while (buffer_.size() - pos_ < 3 && Fill()) {
    }
    if (QByteArrayView(buffer_).sliced(pos_).startsWith("\xEF\xBB\xBF")) pos_ += 3;
}

bool TextInputStream::EndOfFile() {
    SkipByteOrderMark();
    while (pos_ >= buffer_.size()) {
        if (!Fill()) return true;
    }
    return false;
}

QByteArray TextInputStream::ReadLineBytes() {
    SkipByteOrderMark();
    qsizetype scanned = pos_;
    for (;;) {
        const char* data = buffer_.constData();
        for (qsizetype i = scanned; i < buffer_.size(); ++i) {
            if (data[i] != '\n' && data[i] != '\r') continue;
            if (data[i] == '\r' && i + 1 >= buffer_.size()) {
                // A CR at the end of what has been read: the next byte decides CR or CR LF.
                const qsizetype length = i - pos_;
                Fill();  // may move the unread bytes to the front
                QByteArray line = buffer_.mid(pos_, length);
                pos_ += length + 1;
                if (pos_ < buffer_.size() && buffer_.at(pos_) == '\n') ++pos_;
                return line;
            }
            QByteArray line = buffer_.mid(pos_, i - pos_);
            pos_ = i + 1;
            if (data[i] == '\r' && buffer_.at(pos_) == '\n') ++pos_;
            return line;
        }
        // Kept as a distance from pos_, because Fill moves the unread bytes to index 0. With pos_
        // 10 and 50 bytes buffered it becomes 40, the index of the first new byte after the move,
        // so nothing is searched twice.
        scanned = buffer_.size() - pos_;
        if (!Fill()) {
            QByteArray line = buffer_.mid(pos_);
            pos_ = buffer_.size();
            return line;
        }
    }
}

QString TextInputStream::ReadLine() { return encoding_.Decode(ReadLineBytes()); }

QString TextInputStream::ReadAll() {
    SkipByteOrderMark();
    while (Fill()) {
    }
    QByteArray rest = buffer_.mid(pos_);
    pos_ = buffer_.size();
    return encoding_.Decode(rest);
}

void TextInputStream::Close() {
    if (fd_ >= 0) ::close(fd_);
    // Fill tests the descriptor before atEnd_, so reading after Close throws EBADF instead of
    // reporting the end of the file.
    fd_ = -1;
    buffer_.clear();
    pos_ = 0;
}
