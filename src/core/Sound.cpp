#include "core/Sound.h"

#include "core/Exceptions.h"
#include "core/SoundLibrary.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>

struct Sound::PlayState {
    std::atomic<bool> playing{false};
    std::atomic<std::int64_t> deadlineMs{0};
    // The latest play (guarded by the registry's lock): the report of a play that a restart
    // cancelled must not end the play that replaced it.
    std::uint64_t play = 0;
};

namespace {

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Completion reports may come on a libcanberra thread after the Sound is gone, so they are
// matched by sound id through this table instead of carrying a pointer, and by play number
// through the report's user data. The library comes last: it is closed first at exit, while the
// reports it sends on closing still find the table.
struct Shared {
    std::mutex registryMutex;
    std::map<unsigned, std::weak_ptr<Sound::PlayState>> registry;
    std::uint64_t lastPlay = 0;
    SoundLibrary library;
};

Shared& shared() {
    static Shared s;
    return s;
}

// The play `play` of sound `id` is over (ended, cancelled or failed to start).
void ended(unsigned id, std::uint64_t play) {
    Shared& sh = shared();
    std::lock_guard<std::mutex> lock(sh.registryMutex);
    auto it = sh.registry.find(id);
    if (it == sh.registry.end()) return;
    const auto s = it->second.lock();
    if (s && s->play != play) return;
    if (s) s->playing.store(false);
    sh.registry.erase(it);
}

void finished(ca_context*, uint32_t id, int, void* play) { ended(id, reinterpret_cast<std::uintptr_t>(play)); }

std::atomic<unsigned> nextId{1};

quint32 le32(const char* p) {
    return quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8 | quint32(quint8(p[2])) << 16 |
           quint32(quint8(p[3])) << 24;
}

// Length in seconds of a RIFF/WAVE file, or a negative value when it is not one.
double wavDuration(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray head = f.read(12);
    if (head.size() < 12 || std::memcmp(head.constData(), "RIFF", 4) != 0 ||
        std::memcmp(head.constData() + 8, "WAVE", 4) != 0)
        return -1;
    quint32 byteRate = 0;
    for (int guard = 0; guard < 64; ++guard) {
        const QByteArray ch = f.read(8);
        if (ch.size() < 8) return -1;
        const quint32 size = le32(ch.constData() + 4);
        if (std::memcmp(ch.constData(), "fmt ", 4) == 0) {
            const QByteArray fmt = f.read(qMin<quint32>(size, 16));
            if (fmt.size() < 12) return -1;
            byteRate = le32(fmt.constData() + 8);
            if (!f.seek(f.pos() - fmt.size() + size + (size & 1))) return -1;
        } else if (std::memcmp(ch.constData(), "data", 4) == 0) {
            if (byteRate == 0) return -1;
            const qint64 available = qMin<qint64>(size, f.size() - f.pos());
            return double(available) / byteRate;
        } else if (!f.seek(f.pos() + size + (size & 1))) {
            return -1;
        }
    }
    return -1;
}

}  // namespace

void Sound::Prepare() { shared().library.Prepare(); }

std::shared_ptr<Sound> Sound::Open(const QString& nativePath) {
    // A sound opened is a sound soon played: the library is readied meanwhile.
    Prepare();
    const double seconds = wavDuration(nativePath);
    if (seconds < 0) return nullptr;
    return std::make_shared<Sound>(nativePath, seconds);
}

Sound::Sound(const QString& nativePath, double durationSeconds)
    : path_(nativePath), duration_(durationSeconds), id_(nextId.fetch_add(1)), state_(std::make_shared<PlayState>()) {}

// A sound still playing is left to finish; its completion finds no state and is dropped.
Sound::~Sound() = default;

void Sound::SetVolume(int v) { volume_ = qBound(0, v, 100); }

void Sound::Play() {
    if (volume_ == 0) return;
    // The play itself happens later on the sound thread, where a failure cannot tell a missing
    // device from a missing file; the file is tried here, while the caller can still be told.
    // Non-blocking, so that a pipe in the file's place cannot hold the caller.
    const QByteArray file = QFile::encodeName(path_);
    int error = 0;
    if (const int fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); fd < 0) {
        error = errno;
    } else {
        struct stat st {};
        if (::fstat(fd, &st) != 0) error = errno;
        else if (S_ISDIR(st.st_mode)) error = EISDIR;
        ::close(fd);
    }
    if (error != 0)
        throw IOException(QStringLiteral("Cannot play %1: %2")
                              .arg(path_, QString::fromStdString(std::system_category().message(error))),
                          error);

    Shared& sh = shared();
    std::uint64_t play = 0;
    {
        std::lock_guard<std::mutex> lock(sh.registryMutex);
        play = ++sh.lastPlay;
        state_->play = play;
        // The margin covers the start-up latency of the sound server and the queue.
        state_->deadlineMs.store(nowMs() + static_cast<std::int64_t>(duration_ * 1000) + 1500);
        state_->playing.store(true);
        sh.registry[id_] = state_;
    }
    played_ = true;

    const unsigned id = id_;
    const double decibels = 20.0 * std::log10(volume_ / 100.0);
    const bool queued = sh.library.Post([id, play, file, decibels](ca_context* c, const SoundLibrary::Api& ca) {
        int rc = CA_ERROR_NOTAVAILABLE;
        if (c) {
            // A sound already playing starts over.
            ca.context_cancel(c, id);
            ca_proplist* p = nullptr;
            rc = ca.proplist_create(&p);
            if (rc == CA_SUCCESS) {
                ca.proplist_sets(p, CA_PROP_MEDIA_FILENAME, file.constData());
                ca.proplist_setf(p, CA_PROP_CANBERRA_VOLUME, "%.2f", decibels);
                ca.proplist_sets(p, CA_PROP_CANBERRA_CACHE_CONTROL, "never");
                void* const report = reinterpret_cast<void*>(static_cast<std::uintptr_t>(play));
                rc = ca.context_play_full(c, id, p, finished, report);
                ca.proplist_destroy(p);
            }
        }
        // No library, no device, no server or sounds disabled: silence.
        if (rc != CA_SUCCESS) ended(id, play);
    });
    if (!queued) ended(id, play);
}

bool Sound::IsPlaying() const { return state_->playing.load() && nowMs() < state_->deadlineMs.load(); }

void Sound::Stop() {
    state_->playing.store(false);
    // A sound never played has nothing queued or sounding, and a stop never starts the library.
    if (!played_) return;
    const unsigned id = id_;
    shared().library.Post([id](ca_context* c, const SoundLibrary::Api& ca) {
        if (c) ca.context_cancel(c, id);
    });
}

std::shared_ptr<Sound> Sound::Clone() const {
    auto copy = std::make_shared<Sound>(path_, duration_);
    copy->volume_ = volume_;
    return copy;
}

bool Sound::PlayAlert() {
    // Waits for its turn, so that a failure can still be told to the caller.
    bool played = false;
    const bool ran = shared().library.Call([&played](ca_context* c, const SoundLibrary::Api& ca) {
        played = c && ca.context_play(c, 0, CA_PROP_EVENT_ID, "bell-window-system", CA_PROP_EVENT_DESCRIPTION,
                                      "Alert", nullptr) == CA_SUCCESS;
    });
    return ran && played;
}
