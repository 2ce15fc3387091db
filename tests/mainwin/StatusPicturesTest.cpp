#include "MainWinTestSupport.h"

#include "framework/LocalizedStrings.h"
#include "framework/Picture.h"
#include "mainwin/StatusPictures.h"
#include "texts/BundleResources.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The pictures are read from the source tree's resources.
class StatusPictures : public MainWinFixture {
protected:
    void SetUp() override {
        MainWinFixture::SetUp();
        LocalizedStrings::SetResourcesFolderOverride(QFileInfo(QString::fromUtf8(__FILE__)).absolutePath() +
                                                     QStringLiteral("/../../resources"));
        ResetBundleResourcesForTests();
    }
    void TearDown() override {
        LocalizedStrings::SetResourcesFolderOverride(QString());
        ResetBundleResourcesForTests();
        MainWinFixture::TearDown();
    }
};

// What a paint handler draws on a transparent picture of the given size.
QImage Painted(int width, int height, const std::function<void(Graphics&)>& paint) {
    Picture p(width, height);
    paint(p.Graphics());
    p.Graphics().End();
    return p.Image().convertToFormat(QImage::Format_ARGB32);
}

QImage Drawn(int width, int height, const std::shared_ptr<const Picture>& picture) {
    return Painted(width, height, [&](Graphics& g) { g.DrawPicture(*picture, 0, 0); });
}

}  // namespace

TEST_F(StatusPictures, NameDotComparesOnlyTheNames) {
    const QString nfc = QStringLiteral("Caf\u00E9"), nfd = QStringLiteral("Cafe\u0301");
    struct Case {
        const char* what;
        QString source, target;  // "" = no folder
        NameDot dot;
    };
    const Case cases[] = {
        {"same name", Folder("a/Photos"), Folder("b/Photos"), NameDot::Green},
        {"letter case", Folder("c/Photos"), Folder("d/photos"), NameDot::Green},
        {"composed and decomposed", Folder("e/" + nfc), Folder("f/" + nfd), NameDot::Green},
        {"different names", Folder("g/Photos"), Folder("h/Images"), NameDot::Yellow},
        {"no target", Folder("i/Photos"), QString(), NameDot::Grey},
        {"target gone", Folder("j/Photos"), tmp.qpath() + QStringLiteral("/k/Photos"), NameDot::Grey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FolderItem s(c.source), t = c.target.isEmpty() ? FolderItem() : FolderItem(c.target);
        EXPECT_EQ(NameDotFor(s, t), c.dot);
    }

    // The paint handler draws the matching picture; deleting the target turns it grey.
    const QString a = Folder("m/Same"), b = Folder("n/same");
    w->DossierSource = FolderItem(a);
    w->DossierCible = FolderItem(b);
    const auto paintDot = [this](Graphics& g) { w->CanvPtitRond_Paint(g); };
    ASSERT_TRUE(PtitPointVert() && PtitPointGris());
    EXPECT_EQ(Painted(12, 12, paintDot), Drawn(12, 12, PtitPointVert()));
    ASSERT_TRUE(QDir(b).removeRecursively());
    EXPECT_EQ(Painted(12, 12, paintDot), Drawn(12, 12, PtitPointGris()));
}

TEST_F(StatusPictures, ModePictureFollowsTheSelectedMode) {
    const auto paintMode = [this](Graphics& g) { w->CanvSyncMode_Paint(g); };
    const std::shared_ptr<const Picture> pictures[] = {Mode0img(), Mode1img(), Mode2img()};
    for (int mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(pictures[mode]);
        w->RadGrpSyncMode->SetSelectedIndex(mode);
        EXPECT_EQ(Painted(90, 210, paintMode), Drawn(90, 210, pictures[mode]));
    }
    // A mode setting edits the settings.
    EXPECT_TRUE(Detached());
}
