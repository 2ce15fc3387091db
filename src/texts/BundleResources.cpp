/*
 * Reads the application's sounds and pictures on first request, keeps them in two arrays indexed
 * by enum and hands out shared pointers to the kept objects. The named accessors only pair an id
 * with a file name; cachedSound and cachedPicture do the work. One non-recursive mutex covers both
 * arrays and the stored volume, so code that holds it must not call an accessor. CopyItemNo and
 * SyncIcons do not touch the caches: they check a list of three arguments and pass them on.
 */
#include "texts/BundleResources.h"

#include "core/Exceptions.h"
#include "framework/Graphics.h"
#include "core/LocalizedStrings.h"
#include "helpers/FnctsState.h"
#include "system/DeadlineCopy.h"
#include "system/IconPositions.h"

#include <array>
#include <mutex>

namespace {

// The values index the cache array, so kSoundCount must stay last: it gives the array its size.
enum SoundId { kBeep3, kBip, kBop, kCoupDeFreins, kRadioBeep, kFileCopied, kZoum, kWhit, kSoundCount };
enum PictureId { kGris, kVert, kJaune, kMode0, kMode1, kMode2, kIcon, kPictureCount };

// loaded with a null sound means the attempt was made and gave nothing; a null sound alone could
// not tell that from a slot not yet asked for.
struct SoundSlot {
    bool loaded = false;
    std::shared_ptr<Sound> sound;
};

// The worker thread asks for resources too, so the caches are guarded.
std::mutex cacheMutex;
std::array<SoundSlot, kSoundCount> sounds;
int soundsVolume = -1;  // -1: each sound keeps its file's level
std::array<std::shared_ptr<const Picture>, kPictureCount> pictures;

std::shared_ptr<Sound> cachedSound(SoundId id, const char* name) {
    std::lock_guard<std::mutex> lock(cacheMutex);
    SoundSlot& slot = sounds[id];
    if (slot.loaded) return slot.sound;
    slot.loaded = true;  // before the attempt: a file that gives nothing is never tried again
    const QString folder = LocalizedStrings::ResourcesFolder();
    // Having no folder counts as the attempt too: the sound then stays null, even if a folder is
    // known later.
    if (folder.isEmpty()) return nullptr;
    slot.sound = Sound::Open(folder + QStringLiteral("/sounds/") + QString::fromLatin1(name) + QStringLiteral(".wav"));
    if (slot.sound && soundsVolume >= 0) slot.sound->SetVolume(soundsVolume);
    return slot.sound;
}

// Every picture is read from its double-size artwork (the status pictures have no other), so
// it is sharp on screens at scale 2 and smoothly halved at scale 1.
std::shared_ptr<const Picture> cachedPicture(PictureId id, const char* name, double pixelsPerPoint = 2.0) {
    // The lock is held through the file read, so a second thread asking for the same picture waits
    // and finds it kept instead of reading it again.
    std::lock_guard<std::mutex> lock(cacheMutex);
    auto& slot = pictures[id];
    if (slot) return slot;
    const QString folder = LocalizedStrings::ResourcesFolder();
    if (folder.isEmpty()) return nullptr;
    Picture p = Picture::Open(folder + QStringLiteral("/pictures/") + QString::fromLatin1(name) + QStringLiteral(".png"),
                             pixelsPerPoint);
    if (!p.IsNull()) slot = std::make_shared<const Picture>(p);
    return slot;
}

void checkArguments(const QVariantList& args, const char* script) {
    if (args.size() != 3)
        throw RuntimeException(QStringLiteral("%1: expected 3 arguments, got %2").arg(QLatin1String(script)).arg(args.size()));
}

}  // namespace

// Storing and applying happen under one lock: a sound another thread is loading is either in the
// array already or will see the new value.
void SetSoundsVolume(int volume) {
    std::lock_guard<std::mutex> lock(cacheMutex);
    soundsVolume = volume;
    for (const SoundSlot& slot : sounds)
        if (slot.sound) slot.sound->SetVolume(volume);
}

std::shared_ptr<Sound> Beep3() { return cachedSound(kBeep3, "Beep3"); }
std::shared_ptr<Sound> Bip() { return cachedSound(kBip, "Bip"); }
std::shared_ptr<Sound> Bop() { return cachedSound(kBop, "Bop"); }
std::shared_ptr<Sound> Coup_de_freins() { return cachedSound(kCoupDeFreins, "Coup_de_freins"); }
std::shared_ptr<Sound> RadioBeep_t() { return cachedSound(kRadioBeep, "RadioBeep_t"); }
std::shared_ptr<Sound> FileCopied_t() { return cachedSound(kFileCopied, "FileCopied_t"); }
std::shared_ptr<Sound> Zoum() { return cachedSound(kZoum, "Zoum"); }
std::shared_ptr<Sound> Whit() { return cachedSound(kWhit, "Whit"); }

std::shared_ptr<const Picture> PtitPointGris() { return cachedPicture(kGris, "PtitPointGris"); }
std::shared_ptr<const Picture> PtitPointVert() { return cachedPicture(kVert, "PtitPointVert"); }
std::shared_ptr<const Picture> PtitPointJaune() { return cachedPicture(kJaune, "PtitPointJaune"); }
std::shared_ptr<const Picture> Mode0img() { return cachedPicture(kMode0, "Mode0img"); }
std::shared_ptr<const Picture> Mode1img() { return cachedPicture(kMode1, "Mode1img"); }
std::shared_ptr<const Picture> Mode2img() { return cachedPicture(kMode2, "Mode2img"); }
std::shared_ptr<const Picture> IconApp_128() { return cachedPicture(kIcon, "IconApp_128@2x"); }

QString CopyItemNo(const QVariantList& args) {
    checkArguments(args, "CopyItemNo");
    bool ok = false;
    const double timeout = args[2].toString().toDouble(&ok);
    if (!ok) throw RuntimeException(QStringLiteral("CopyItemNo: bad time-out \"%1\"").arg(args[2].toString()));
    // The emergency stop ends this copy as it ends the other copy methods.
    return DeadlineCopy::Run(args[0].toString(), args[1].toString(), timeout, &Fncts::ArretUrg, {});
}

void SyncIcons(const QVariantList& args) {
    checkArguments(args, "SyncIcons");
    IconPositions::Sync(args[0].toString(), args[1].toString(), args[2].toString());
}

void ReadStatusPictures(const std::function<bool()>& goOn) {
    // The main window's first paint needs a dot and the mode's picture: the small dots first.
    using Reader = std::shared_ptr<const Picture> (*)();
    for (const Reader read : {&PtitPointGris, &PtitPointVert, &PtitPointJaune, &Mode0img, &Mode1img, &Mode2img}) {
        // goOn is asked before each picture, without the cache lock held; a refusal leaves the
        // pictures already read in the cache.
        if (!goOn()) return;
        read();
    }
}

// soundsVolume is kept, so sounds loaded after this still get the last volume set.
void ResetBundleResourcesForTests() {
    std::lock_guard<std::mutex> lock(cacheMutex);
    sounds = {};
    pictures = {};
}
