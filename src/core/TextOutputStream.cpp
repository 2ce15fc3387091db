#include "core/TextOutputStream.h"

#include "core/TemporaryName.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Exceptions.h"
#include "core/NativeName.h"

namespace {

QByteArray FolderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : (slash == 0 ? QByteArray("/") : path.left(slash));
}

void SyncFolder(const QByteArray& folder) {
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);  // some file systems cannot sync a folder; the data is safe already
        ::close(dirFd);
    }
}

}  // namespace

TextOutputStream TextOutputStream::Create(const QString& nativePath) {
    TextOutputStream out;
    out.path_ = nativePath;
    out.target_ = ToNative(nativePath);
    const qsizetype slash = out.target_.lastIndexOf('/');
    const QByteArray folder = FolderOf(out.target_);
    const QByteArray name = slash < 0 ? out.target_ : out.target_.mid(slash + 1);
    if (name.isEmpty() || name == "." || name == "..") {
        throw IOErrorFromErrno(EISDIR, QStringLiteral("create ") + nativePath);
    }

    struct stat old {};
    const bool hadFile = ::lstat(out.target_.constData(), &old) == 0;
    if (hadFile && S_ISDIR(old.st_mode)) throw IOErrorFromErrno(EISDIR, QStringLiteral("create ") + nativePath);

    const QByteArray prefix = folder == "/" ? folder : folder + "/";
    for (int attempt = 0; out.fd_ < 0; ++attempt) {
        out.temporary_ = prefix + TemporaryName::Make();
        // O_EXCL: never write through a link or into someone else's file; 0666 minus the umask.
        out.fd_ = ::open(out.temporary_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (out.fd_ < 0 && (errno != EEXIST || attempt >= 100)) {
            out.temporary_.clear();
            throw IOErrorFromErrno(errno, QStringLiteral("create ") + nativePath);
        }
    }
    if (hadFile && S_ISREG(old.st_mode)) {
        // Owner first: a change of owner clears the set-id bits that the mode restores.
        if (::fchown(out.fd_, old.st_uid, old.st_gid) != 0) {
            // Only the superuser may give a file away; the file then belongs to us.
        }
        // A file system that holds no permissions (FAT, some shares) refuses to set them: its
        // files all bear the mount's, the old one's too. A refusal elsewhere would leave the new
        // file open wider than the old one: that is a failure.
        if (::fchmod(out.fd_, old.st_mode & 07777) != 0) {
            int err = errno;
            struct stat now {};
            if (err == ENOSYS || err == EOPNOTSUPP || err == EPERM) {
                if (::fstat(out.fd_, &now) != 0)
                    err = errno;
                else if ((now.st_mode & 0777 & ~old.st_mode) == 0)
                    err = 0;
            }
            if (err != 0) {
                const QString temporary = FromNative(out.temporary_);
                out.Discard();
                throw IOErrorFromErrno(err, QStringLiteral("chmod ") + temporary);
            }
        }
    }
    return out;
}

TextOutputStream::TextOutputStream(TextOutputStream&& other) noexcept
    : fd_(other.fd_),
      path_(std::move(other.path_)),
      target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      encoding_(std::move(other.encoding_)),
      delimiter_(std::move(other.delimiter_)) {
    other.fd_ = -1;
    other.temporary_.clear();
}

TextOutputStream& TextOutputStream::operator=(TextOutputStream&& other) noexcept {
    if (this != &other) {
        Discard();
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        target_ = std::move(other.target_);
        temporary_ = std::move(other.temporary_);
        encoding_ = std::move(other.encoding_);
        delimiter_ = std::move(other.delimiter_);
        other.fd_ = -1;
        other.temporary_.clear();
    }
    return *this;
}

TextOutputStream::~TextOutputStream() { Discard(); }

void TextOutputStream::Discard() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.isEmpty()) ::unlink(temporary_.constData());
    temporary_.clear();
}

void TextOutputStream::WriteBytes(const QByteArray& bytes) {
    if (fd_ < 0) throw IOErrorFromErrno(EBADF, QStringLiteral("write ") + path_);
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw IOErrorFromErrno(errno, QStringLiteral("write ") + path_);
        }
        p += n;
        left -= n;
    }
}

void TextOutputStream::Write(const QString& text) { WriteBytes(encoding_.Encode(text)); }

void TextOutputStream::WriteLine(const QString& text) { WriteBytes(encoding_.Encode(text + delimiter_)); }

void TextOutputStream::Close(const std::function<bool()>& wanted) {
    if (fd_ < 0) return;
    auto fail = [this](const char* what) {
        const int err = errno;
        Discard();
        throw IOErrorFromErrno(err, QString::fromLatin1(what) + path_);
    };
    if (::fsync(fd_) != 0) fail("sync ");
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) fail("close ");
    if (wanted && !wanted()) {
        Discard();
        return;
    }
    // Replacing the old file is the point here: this is the one rename allowed to replace.
    if (::rename(temporary_.constData(), target_.constData()) != 0) fail("rename ");
    temporary_.clear();
    // The rename itself reaches the disk with the folder.
    SyncFolder(FolderOf(target_));
}

std::vector<bool> TextOutputStream::CloseTogether(const std::vector<TextOutputStream*>& streams) {
    std::vector<bool> done(streams.size(), false);
    std::vector<TextOutputStream*> going(streams.size(), nullptr);
    // Every file's writing starts before the first sync: the file system then commits them all
    // at that sync, and the next ones find nothing left to commit (one journal commit, not one
    // per file). A refusal here only leaves the work to the sync.
    for (TextOutputStream* s : streams)
        if (s && s->fd_ >= 0) ::sync_file_range(s->fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
    for (std::size_t i = 0; i < streams.size(); ++i) {
        TextOutputStream* s = streams[i];
        if (!s) continue;
        if (s->fd_ < 0) {
            done[i] = true;  // closed already, as a second Close
            continue;
        }
        const int fd = s->fd_;
        if (::fsync(fd) != 0) {
            s->Discard();
            continue;
        }
        s->fd_ = -1;
        if (::close(fd) != 0) {
            s->Discard();
            continue;
        }
        going[i] = s;
    }
    std::vector<QByteArray> folders;
    for (std::size_t i = 0; i < going.size(); ++i) {
        TextOutputStream* s = going[i];
        if (!s) continue;
        if (::rename(s->temporary_.constData(), s->target_.constData()) != 0) {
            s->Discard();
            continue;
        }
        s->temporary_.clear();
        done[i] = true;
        const QByteArray folder = FolderOf(s->target_);
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    }
    for (const QByteArray& folder : folders) SyncFolder(folder);
    return done;
}
