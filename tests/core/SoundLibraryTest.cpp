#include <gtest/gtest.h>

#include "core/Sound.h"
#include "core/SoundLibrary.h"

#include <QFile>
#include <QTemporaryDir>

#include <array>
#include <cstdint>
#include <thread>

namespace {

// A silent mono 8 kHz 8-bit WAV of n samples.
QByteArray silentWav(std::uint32_t n) {
    QByteArray w;
    const auto u32 = [&w](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) w.append(char((v >> (8 * i)) & 0xFF));
    };
    const auto u16 = [&w](std::uint16_t v) {
        w.append(char(v & 0xFF));
        w.append(char(v >> 8));
    };
    w.append("RIFF");
    u32(36 + n);
    w.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(8000);
    u16(1);
    u16(8);
    w.append("data");
    u32(n);
    w.append(QByteArray(int(n), char(0x80)));
    return w;
}

}  // namespace

// Whether or not an audio device exists, the real library loads and every function it is
// asked for is found: a misspelt name would silence the program for good.
TEST(SoundLibrary, TheInstalledLibraryGivesEveryFunction) {
    SoundLibrary library;
    library.Prepare();
    library.Context();
    const SoundLibrary::Api& a = library.Functions();
    const std::array<bool, 12> found = {
        a.context_create != nullptr,  a.context_destroy != nullptr, a.context_change_props != nullptr,
        a.context_open != nullptr,    a.context_cancel != nullptr,  a.context_play != nullptr,
        a.context_play_full != nullptr, a.proplist_create != nullptr, a.proplist_destroy != nullptr,
        a.proplist_sets != nullptr,   a.proplist_setf != nullptr,   a.strerror != nullptr};
    for (std::size_t i = 0; i < found.size(); ++i) EXPECT_TRUE(found[i]) << "function " << i;
    // The sanitizer run gives the sound library a silent device: there it must open.
    if (qEnvironmentVariableIsSet("ALSA_CONFIG_PATH")) {
        EXPECT_NE(library.Context(), nullptr);
    }
}

// A library that is absent, or present without the functions, leaves sounds unavailable.
TEST(SoundLibrary, AMissingLibraryOrFunctionGivesNoContext) {
    for (const char* soname : {"libvelutra-no-such-sound-library.so.0", "libm.so.6"}) {
        SoundLibrary library(soname);
        EXPECT_EQ(library.ContextIfOpen(), nullptr) << soname;
        EXPECT_EQ(library.Context(), nullptr) << soname;
        EXPECT_EQ(library.ContextIfOpen(), nullptr) << soname;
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
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("tick.wav"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(silentWav(80));
    }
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
