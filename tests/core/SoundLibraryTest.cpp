#include <gtest/gtest.h>

#include "core/Exceptions.h"
#include "core/Sound.h"
#include "core/SoundLibrary.h"
#include "SilentWav.h"

#include <QFile>
#include <QTemporaryDir>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

// Every call queued to the program's sound thread before this one has been made.
void waitForQueuedSounds() { Sound::PlayAlert(); }

// libcanberra's loading of its drivers is not safe from two contexts opening at once, which
// the program never does; a test's own library opens once the program's is open.
void waitForTheProgramsLibrary() { waitForQueuedSounds(); }

}  // namespace

// Whether or not an audio device exists, the real library loads and every function it is
// asked for is found: a misspelt name would silence the program for good.
TEST(SoundLibrary, TheInstalledLibraryGivesEveryFunction) {
    SoundLibrary library;
    std::array<bool, 11> found{};
    ca_context* context = nullptr;
    ASSERT_TRUE(library.Call([&](ca_context* c, const SoundLibrary::Api& a) {
        context = c;
        found = {a.context_create != nullptr,  a.context_destroy != nullptr, a.context_change_props != nullptr,
                 a.context_open != nullptr,    a.context_cancel != nullptr,  a.context_play != nullptr,
                 a.context_play_full != nullptr, a.proplist_create != nullptr, a.proplist_destroy != nullptr,
                 a.proplist_sets != nullptr,   a.proplist_setf != nullptr};
    }));
    for (std::size_t i = 0; i < found.size(); ++i) EXPECT_TRUE(found[i]) << "function " << i;
    // The sanitizer run gives the sound library a silent device: there it must open.
    if (qEnvironmentVariableIsSet("ALSA_CONFIG_PATH")) {
        EXPECT_NE(context, nullptr);
    }
}

// A library that is absent, or present without the functions, leaves sounds unavailable.
TEST(SoundLibrary, AMissingLibraryOrFunctionGivesNoContext) {
    for (const char* soname : {"libvelutra-no-such-sound-library.so.0", "libm.so.6"}) {
        SoundLibrary library(soname);
        ca_context* context = reinterpret_cast<ca_context*>(&library);
        EXPECT_TRUE(library.Call([&context](ca_context* c, const SoundLibrary::Api&) { context = c; })) << soname;
        EXPECT_EQ(context, nullptr) << soname;
    }
}

// Dropped while it is still opening (as at a quick quit), or never used: the library waits for
// its opening and closes cleanly.
TEST(SoundLibrary, ItCanBeDroppedWhileOpeningOrUnused) {
    { SoundLibrary unused; }
    for (int i = 0; i < 3; ++i) {
        SoundLibrary library;
        library.Prepare();
    }
}

// Sounds opened and played from two threads while the preparation runs: each call returns,
// and a play without a device is silence, never a failure.
TEST(SoundLibrary, SoundsPlayFromTwoThreadsWhileTheLibraryOpens) {
    SilentWavFile wav(0.01);
    const QString path = wav.path;
    Sound::Prepare();
    const auto play = [&path] {
        for (int i = 0; i < 3; ++i) {
            const std::shared_ptr<Sound> s = Sound::Open(path);
            ASSERT_NE(s, nullptr);
            EXPECT_NO_THROW(s->Play());
            s->Stop();
            EXPECT_FALSE(s->IsPlaying());
        }
    };
    std::thread other(play);
    play();
    other.join();
}

// Tasks run one at a time in the order they were queued, after the opening, with or without a
// context; a call returns once its task has run.
TEST(SoundLibrary, TasksRunInTheOrderQueued) {
    waitForTheProgramsLibrary();
    for (const char* soname : {"libcanberra.so.0", "libvelutra-no-such-sound-library.so.0"}) {
        SoundLibrary library(soname);
        std::vector<int> order;
        for (int i = 0; i < 50; ++i)
            EXPECT_TRUE(library.Post([&order, i](ca_context*, const SoundLibrary::Api&) { order.push_back(i); }));
        bool last = false;
        EXPECT_TRUE(library.Call([&](ca_context*, const SoundLibrary::Api&) { last = order.size() == 50; }));
        EXPECT_TRUE(last) << soname;
        ASSERT_EQ(order.size(), 50u) << soname;
        for (int i = 0; i < 50; ++i) EXPECT_EQ(order[std::size_t(i)], i) << soname;
    }
}

// A library closed with plays still queued (as at a quit right after a run's end) waits for the
// task under way, drops the rest and closes: no crash, no hang.
TEST(SoundLibrary, ItClosesWithPlaysStillQueued) {
    SilentWavFile wav(0.5);
    const QByteArray file = QFile::encodeName(wav.path);
    waitForTheProgramsLibrary();
    std::atomic<int> ran{0};
    {
        SoundLibrary library;
        for (unsigned i = 1; i <= 200; ++i) {
            library.Post([&ran, &file, i](ca_context* c, const SoundLibrary::Api& ca) {
                ++ran;
                if (c) ca.context_play(c, i, CA_PROP_MEDIA_FILENAME, file.constData(), nullptr);
            });
        }
    }
    EXPECT_LE(ran.load(), 200);
}

// The audio driver a library opened stays loaded once it is closed: its play threads may still
// be returning through the driver's code after the close has seen them finish (a crash at the
// quit, now and then, after a sound). Only telling in a process where no other library has the
// driver open, which is how it is run on its own.
TEST(SoundLibrary, TheAudioDriverStaysLoadedAfterTheClose) {
    SilentWavFile wav(0.5);
    const QByteArray file = QFile::encodeName(wav.path);
    int drivers = 0;
    {
        SoundLibrary library;
        ASSERT_TRUE(library.Call([&](ca_context* c, const SoundLibrary::Api& ca) {
            if (!c) return;
            drivers = int(SoundLibrary::DriverModules().size());
            ca.context_play(c, 1, CA_PROP_MEDIA_FILENAME, file.constData(), nullptr);
        }));
    }
    if (drivers == 0) GTEST_SKIP() << "no audio driver module opens here";
    EXPECT_EQ(int(SoundLibrary::DriverModules().size()), drivers);
}

// A file that cannot be opened (missing, or a folder) is reported by Play itself, before
// anything is queued; the sound is then not playing.
TEST(Sound, AnUnreadableFileFailsAtOnce) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        QString path;
        int error;
    } cases[] = {{dir.filePath(QStringLiteral("gone.wav")), ENOENT}, {dir.path(), EISDIR}};
    for (const auto& c : cases) {
        Sound s(c.path, 1.0);
        try {
            s.Play();
            ADD_FAILURE() << "no exception for " << c.path.toStdString();
        } catch (const IOException& e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Cannot play ") + c.path + QStringLiteral(": ")))
                << e.Message().toStdString();
            EXPECT_EQ(e.ErrorNumber(), c.error) << c.path.toStdString();
        }
        EXPECT_FALSE(s.IsPlaying());
        // Silent: nothing is tried.
        s.SetVolume(0);
        EXPECT_NO_THROW(s.Play());
    }
}

// One thread plays and stops a sound while another reads its state and plays its own: the
// queue and the playing state are shared safely (checked by the sanitizer run).
TEST(Sound, PlayStopAndIsPlayingFromTwoThreads) {
    SilentWavFile wav(0.05);
    const std::shared_ptr<Sound> a = Sound::Open(wav.path);
    const std::shared_ptr<Sound> b = Sound::Open(wav.path);
    ASSERT_TRUE(a && b);
    std::atomic<bool> done{false};
    std::thread other([&] {
        do {
            (void)a->IsPlaying();
            b->Play();
            b->Stop();
        } while (!done.load());
    });
    for (int i = 0; i < 40; ++i) {
        a->Play();
        if (i % 2) a->Stop();
    }
    done.store(true);
    other.join();
    a->Stop();
    b->Stop();
    waitForQueuedSounds();
    EXPECT_FALSE(a->IsPlaying());
    EXPECT_FALSE(b->IsPlaying());
}
