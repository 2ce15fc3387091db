/*
 * Checks the bundled sounds, pictures and script runners against real files on disk. The fixture
 * points the resources folder at the source tree or at an empty temporary folder and drops what
 * the accessors have cached, so a test starts with nothing loaded. The tests then watch what is
 * kept between calls: shared objects, a common volume, and the memory of a sound that was not
 * found. Copying, icon syncing and playback are run for real, on temporary files and a bundled
 * sound.
 */
#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "core/Exceptions.h"
#include "framework/Graphics.h"
#include "core/LocalizedStrings.h"
#include "texts/BundleResources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Built from the path the compiler saw for this source, two folders up from tests/texts, so the
// source tree must be present at run time.
QString sourceResources() {
    return QFileInfo(QString::fromUtf8(__FILE__)).absolutePath() + QStringLiteral("/../../resources");
}

struct Resources : ::testing::Test {
    testsupport::TempDir empty;
    // The folder override and the cached objects outlive a test, so both are undone here; a sound
    // left over would otherwise be served to the next one.
    void TearDown() override {
        LocalizedStrings::SetResourcesFolderOverride(QString());
        ResetBundleResourcesForTests();
    }
    // The reset has to go with the new folder: a sound already looked up keeps its answer and
    // would not be sought there.
    void use(const QString& folder) {
        LocalizedStrings::SetResourcesFolderOverride(folder);
        ResetBundleResourcesForTests();
    }
};

using SoundAccessor = std::shared_ptr<Sound> (*)();
using PictureAccessor = std::shared_ptr<const Picture> (*)();

}  // namespace

TEST_F(Resources, EverySoundAndPictureLoadsFromTheResourcesFolderOnce) {
    use(sourceResources());
    const std::pair<const char*, SoundAccessor> sounds[] = {
        {"Beep3", Beep3}, {"Bip", Bip}, {"Bop", Bop}, {"Coup_de_freins", Coup_de_freins}, {"RadioBeep_t", RadioBeep_t},
        {"FileCopied_t", FileCopied_t}, {"Zoum", Zoum}, {"Whit", Whit}};
    for (const auto& [name, accessor] : sounds) {
        auto s = accessor();
        ASSERT_TRUE(s) << name;
        EXPECT_EQ(QFileInfo(s->Path()).fileName(), QString::fromLatin1(name) + QStringLiteral(".wav"));
        EXPECT_GT(s->Duration(), 0) << name;
        s->SetVolume(40);
        EXPECT_EQ(accessor(), s) << name;  // the same object, so its volume holds
        EXPECT_EQ(accessor()->Volume(), 40);
    }
    // Sizes in points: the size of the canvas or place each is drawn in, from double-size artwork.
    struct PictureCase {
        const char* name;
        PictureAccessor accessor;
        int width, height;
    };
    const PictureCase pictures[] = {
        {"PtitPointGris", PtitPointGris, 12, 12}, {"PtitPointVert", PtitPointVert, 12, 12},
        {"PtitPointJaune", PtitPointJaune, 12, 12}, {"Mode0img", Mode0img, 90, 210}, {"Mode1img", Mode1img, 90, 210},
        {"Mode2img", Mode2img, 90, 210}, {"IconApp_128", IconApp_128, 128, 128}};
    for (const auto& c : pictures) {
        auto p = c.accessor();
        ASSERT_TRUE(p) << c.name;
        EXPECT_FALSE(p->IsNull()) << c.name;
        EXPECT_EQ(c.accessor(), p) << c.name;
        EXPECT_EQ(p->Width(), c.width) << c.name;
        EXPECT_EQ(p->Height(), c.height) << c.name;
        // Width() speaks in points and the image in pixels: a 12-point dot comes from 24 pixels, a
        // 90-point mode picture from 180.
        EXPECT_EQ(p->Image().width(), 2 * c.width) << c.name;
    }
}

// The start-up's reading of the status pictures goes on only while it is told to, into the cache.
TEST_F(Resources, TheStartUpReadingOfTheStatusPicturesStopsWhenTold) {
    use(sourceResources());
    int asked = 0;
    // The callback says yes at calls 1 and 2 and no at call 3. A count of exactly 3 shows that the
    // reading stops at the first no and does not ask again.
    ReadStatusPictures([&asked] { return ++asked <= 2; });
    EXPECT_EQ(asked, 3);
    const auto dot = PtitPointGris();
    ReadStatusPictures([] { return true; });
    EXPECT_EQ(PtitPointGris(), dot);  // read by the first pass and kept
    EXPECT_TRUE(Mode2img());
}

// Sounds load on first use; the volume set before or after reaches each of them.
TEST_F(Resources, TheSoundsVolumeReachesSoundsLoadedBeforeAndAfter) {
    use(sourceResources());
    const std::shared_ptr<Sound> early = Bop();
    ASSERT_TRUE(early);
    SetSoundsVolume(35);
    EXPECT_EQ(early->Volume(), 35);
    const std::shared_ptr<Sound> late = Whit();
    ASSERT_TRUE(late);
    EXPECT_EQ(late->Volume(), 35);
    SetSoundsVolume(100);
    EXPECT_EQ(early->Volume(), 100);
    EXPECT_EQ(late->Volume(), 100);
}

TEST_F(Resources, AMissingSoundIsLookedForOnceAMissingPictureAtEachCall) {
    use(empty.qpath());
    EXPECT_EQ(Bop(), nullptr);
    EXPECT_EQ(PtitPointVert(), nullptr);

    QDir().mkpath(empty.qpath() + QStringLiteral("/sounds"));
    QDir().mkpath(empty.qpath() + QStringLiteral("/pictures"));
    ASSERT_TRUE(QFile::copy(sourceResources() + QStringLiteral("/sounds/Bop.wav"), empty.qpath() + QStringLiteral("/sounds/Bop.wav")));
    ASSERT_TRUE(QFile::copy(sourceResources() + QStringLiteral("/pictures/PtitPointVert.png"),
                            empty.qpath() + QStringLiteral("/pictures/PtitPointVert.png")));
    // The file is there now, but the earlier miss is remembered, so the answer stays null until
    // the cache is reset. The picture has no such memory and is found at once.
    EXPECT_EQ(Bop(), nullptr);
    EXPECT_NE(PtitPointVert(), nullptr);
}

TEST_F(Resources, AFileThatIsNoSoundGivesNone) {
    use(empty.qpath());
    testsupport::writeFile(empty / "sounds/Zoum.wav", "not a wave file");
    EXPECT_EQ(Zoum(), nullptr);
}

TEST_F(Resources, ScriptRunnersTakeThreeTexts) {
    testsupport::writeFile(empty / "src/a.txt", "abc");
    QDir().mkpath(empty.qpath() + QStringLiteral("/dst"));
    EXPECT_EQ(CopyItemNo({empty.qpath() + QStringLiteral("/src/a.txt"), empty.qpath() + QStringLiteral("/dst"),
                          QStringLiteral("240")}),
              QStringLiteral("Realise"));
    EXPECT_EQ(testsupport::readFile(empty / "dst/a.txt"), "abc");

    // Two texts are too few, and a third that is not a number, such as soon, is refused as well;
    // both end in a RuntimeException.
    EXPECT_THROW(CopyItemNo({empty.qpath(), empty.qpath()}), RuntimeException);
    EXPECT_THROW(CopyItemNo({empty.qpath(), empty.qpath(), QStringLiteral("soon")}), RuntimeException);
    EXPECT_THROW(SyncIcons({empty.qpath()}), RuntimeException);
    EXPECT_NO_THROW(SyncIcons({empty.qpath() + QStringLiteral("/src"), empty.qpath() + QStringLiteral("/dst"),
                               QStringLiteral("False")}));
}

TEST_F(Resources, ABundledSoundPlaysToItsEndOrStaysSilentWithoutADevice) {
    use(sourceResources());
    auto s = Bip();
    ASSERT_TRUE(s);
    EXPECT_NO_THROW(s->Play());
    // A clone is a second object on the same file, so both can be playing at once and both must be
    // waited for.
    auto copy = s->Clone();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, s);
    EXPECT_EQ(copy->Path(), s->Path());
    EXPECT_NO_THROW(copy->Play());
    // Ends by itself: the playing state is bounded by the file's length.
    EXPECT_TRUE(testsupport::waitFor([&] { return !s->IsPlaying() && !copy->IsPlaying(); }));
}
