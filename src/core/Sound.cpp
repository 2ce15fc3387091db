#include "core/Sound.h"

#include "core/Exceptions.h"
#include "core/SoundLibrary.h"

#include <QFile>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

struct Sound::PlayState {
    std::atomic<bool> playing{false};
    std::atomic<std::int64_t> deadlineMs{0};
};

namespace {

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Completion reports may come on a libcanberra thread after the Sound is gone, so they are
// matched by play id through this table instead of carrying a pointer. The library comes last:
// it is closed first at exit, while the reports it sends on closing still find the table.
struct Shared {
    std::mutex registryMutex;
    std::map<unsigned, std::weak_ptr<Sound::PlayState>> registry;
    SoundLibrary library;
};

Shared& shared() {
    static Shared s;
    return s;
}

void finished(ca_context*, uint32_t id, int, void*) {
    Shared& sh = shared();
    std::lock_guard<std::mutex> lock(sh.registryMutex);
    auto it = sh.registry.find(id);
    if (it == sh.registry.end()) return;
    if (auto s = it->second.lock()) s->playing.store(false);
    sh.registry.erase(it);
}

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
    : path_(nativePath), duration_(durationSeconds), id_(nextId.fetch_add(1)) {}

// A sound still playing is left to finish; its completion finds no state and is dropped.
Sound::~Sound() = default;

void Sound::SetVolume(int v) { volume_ = qBound(0, v, 100); }

void Sound::Play() {
    if (volume_ == 0) return;
    Shared& sh = shared();
    ca_context* c = sh.library.Context();
    if (!c) return;
    const SoundLibrary::Api& ca = sh.library.Functions();
    ca.context_cancel(c, id_);

    auto state = std::make_shared<PlayState>();
    state->playing.store(true);
    // The margin covers the start-up latency of the sound server.
    state->deadlineMs.store(nowMs() + static_cast<std::int64_t>(duration_ * 1000) + 1500);
    {
        std::lock_guard<std::mutex> lock(sh.registryMutex);
        sh.registry[id_] = state;
    }
    state_ = state;

    ca_proplist* p = nullptr;
    int rc = ca.proplist_create(&p);
    if (rc == CA_SUCCESS) {
        const QByteArray file = QFile::encodeName(path_);
        ca.proplist_sets(p, CA_PROP_MEDIA_FILENAME, file.constData());
        ca.proplist_setf(p, CA_PROP_CANBERRA_VOLUME, "%.2f", 20.0 * std::log10(volume_ / 100.0));
        ca.proplist_sets(p, CA_PROP_CANBERRA_CACHE_CONTROL, "never");
        rc = ca.context_play_full(c, id_, p, finished, nullptr);
        ca.proplist_destroy(p);
    }
    if (rc == CA_SUCCESS) return;

    state->playing.store(false);
    {
        std::lock_guard<std::mutex> lock(sh.registryMutex);
        auto it = sh.registry.find(id_);
        if (it != sh.registry.end() && it->second.lock() == state) sh.registry.erase(it);
    }
    // A driver reports a missing device much like a missing file, so the file itself decides.
    QFile f(path_);
    if (!f.open(QIODevice::ReadOnly))
        throw IOException(QStringLiteral("Cannot play %1: %2").arg(path_, QString::fromUtf8(ca.strerror(rc))));
    // Otherwise: no device, no server or sounds disabled, which is silence.
}

bool Sound::IsPlaying() const {
    const auto s = state_;
    return s && s->playing.load() && nowMs() < s->deadlineMs.load();
}

void Sound::Stop() {
    // Nothing can be playing before the library is open, so a stop never waits for it.
    Shared& sh = shared();
    if (ca_context* c = sh.library.ContextIfOpen()) sh.library.Functions().context_cancel(c, id_);
    if (state_) state_->playing.store(false);
}

std::shared_ptr<Sound> Sound::Clone() const {
    auto copy = std::make_shared<Sound>(path_, duration_);
    copy->volume_ = volume_;
    return copy;
}

bool Sound::PlayAlert() {
    SoundLibrary& library = shared().library;
    ca_context* c = library.Context();
    if (!c) return false;
    return library.Functions().context_play(c, 0, CA_PROP_EVENT_ID, "bell-window-system", CA_PROP_EVENT_DESCRIPTION,
                                            "Alert", nullptr) == CA_SUCCESS;
}
