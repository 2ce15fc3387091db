/*
 * Checks that the main window paints the right status pictures: the dot comparing the names of the
 * source and target folders, and the picture of the selected mode. The fixture points resource
 * lookup at the source tree before a test and undoes that after it. Two tests call the paint
 * handlers directly on an off-screen picture and compare the result, pixel for pixel, with the
 * expected picture drawn the same way. The last renders the canvas widgets at two scales and
 * measures them against the artwork files.
 */
#include "MainWinTestSupport.h"

#include "core/LocalizedStrings.h"
#include "framework/Picture.h"
#include "mainwin/StatusPictures.h"
#include "texts/BundleResources.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The pictures are read from the source tree's resources.
class StatusPictures : public MainWinFixture {
protected:
    // The folder is found from this source file's own path, two levels up, so the source tree must
    // still be there when the test runs. The reset comes after the override, so that pictures
    // asked for later are looked up with the new folder in force.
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
    // Painting has to be finished before the image is read. The fixed format matters because
    // QImage's comparison finds images of different formats unequal.
    p.Graphics().End();
    return p.Image().convertToFormat(QImage::Format_ARGB32);
}

// The expected picture goes through the same drawing and conversion as the handler's output, so an
// exact comparison is fair.
QImage Drawn(int width, int height, const std::shared_ptr<const Picture>& picture) {
    return Painted(width, height, [&](Graphics& g) { g.DrawPicture(*picture, 0, 0); });
}

}  // namespace

TEST_F(StatusPictures, NameDotComparesOnlyTheNames) {
    // Both show the same accented name, one with a single code point, the other with a plain e and
    // a combining accent; as strings they differ.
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
    // Only the disk has changed since the last paint, so grey shows that the handler looks at the
    // folder again as it paints.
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

// The double-size artwork fills its canvas whole: pixel for pixel on a screen at scale 2,
// each point the average of its four pixels at scale 1.
TEST_F(StatusPictures, PicturesFillTheirCanvasAtScaleOneAndTwo) {
    const QImage artwork(LocalizedStrings::ResourcesFolder() + QStringLiteral("/pictures/Mode1img.png"));
    const QImage dotArt(LocalizedStrings::ResourcesFolder() + QStringLiteral("/pictures/PtitPointVert.png"));
    ASSERT_FALSE(artwork.isNull());
    w->RadGrpSyncMode->SetSelectedIndex(1);
    w->DossierSource = FolderItem(Folder("p/Same"));
    w->DossierCible = FolderItem(Folder("q/Same"));
    const auto render = [](QWidget* canvas, int scale) {
        QImage out(canvas->size() * scale, QImage::Format_ARGB32_Premultiplied);
        out.setDevicePixelRatio(scale);
        out.fill(Qt::transparent);
        // Only the children flag is passed, without the window background, so that transparent
        // parts of the artwork stay transparent for the comparison.
        canvas->render(&out, QPoint(), QRegion(), QWidget::DrawChildren);
        out.setDevicePixelRatio(1);
        return out.convertToFormat(QImage::Format_ARGB32);
    };
    // Largest difference of one channel between a rendering and the artwork averaged to its size.
    const auto maxDifference = [](const QImage& shown, const QImage& art) {
        const QImage a = art.convertToFormat(QImage::Format_ARGB32);
        // Artwork pixels per rendered pixel along one side: 2 at scale 1 and 1 at scale 2 for
        // double-size artwork. The rendering must not be wider than the artwork, or this would be
        // 0 and the division below would fail.
        const int f = a.width() / shown.width();
        int worst = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                int sum[4] = {0, 0, 0, 0};
                for (int dy = 0; dy < f; ++dy)
                    for (int dx = 0; dx < f; ++dx) {
                        const QColor c = a.pixelColor(x * f + dx, y * f + dy);
                        sum[0] += c.alpha();
                        // Colours are weighted by alpha so that the colour of transparent pixels
                        // does not count. One opaque pixel of red 200 among three clear ones
                        // averages to 200 / 4 = 50; a rendered pixel of alpha 63 and red 200 gives
                        // 200 * 63 / 255 = 49, a difference of 1 from rounding.
                        sum[1] += c.red() * c.alpha() / 255;
                        sum[2] += c.green() * c.alpha() / 255;
                        sum[3] += c.blue() * c.alpha() / 255;
                    }
                const QColor s = shown.pixelColor(x, y);
                const int got[4] = {s.alpha(), s.red() * s.alpha() / 255, s.green() * s.alpha() / 255,
                                    s.blue() * s.alpha() / 255};
                for (int k = 0; k < 4; ++k) worst = std::max(worst, std::abs(got[k] - sum[k] / (f * f)));
            }
        return worst;
    };
    for (int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        const QImage mode = render(w->CanvSyncMode, scale);
        ASSERT_EQ(mode.size(), artwork.size() * scale / 2);
        // At scale 2 pixels match one to one, leaving room only for rounding; at scale 1 the limit
        // is wider, as the smoothing need not be a plain average.
        EXPECT_LE(maxDifference(mode, artwork), scale == 2 ? 2 : 40);
        const QImage dot = render(w->CanvPtitRond, scale);
        EXPECT_LE(maxDifference(dot, dotArt), scale == 2 ? 2 : 40);
    }
}
