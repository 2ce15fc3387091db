#include "control/RunTestSupport.h"

#include "framework/DesktopButton.h"

#include <set>

using testsupport::onDisk;
using testsupport::rawNames;
using testsupport::readFile;
using testsupport::writeFile;

// Each mode over the same two trees: a file only in the source, one only in the target, and
// a folder with a file in the source.
TEST_F(RunFixture, ARunStartedByTheButtonFinishesAndTheTreesMatchTheMode) {
    struct Case {
        int mode;
        std::set<std::string> src, cib;
    };
    const Case cases[] = {
        {0, {"a.txt", "b.txt", "d"}, {"a.txt", "b.txt", "d"}},
        {1, {"a.txt", "d"}, {"a.txt", "b.txt", "d"}},
        {2, {"a.txt", "d"}, {"a.txt", "d"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        testsupport::TempDir t;
        src = t / "S";
        cib = t / "C";
        writeFile(src + "/a.txt", "alpha");
        writeFile(src + "/d/inner.txt", "inner");
        writeFile(cib + "/b.txt", "beta");
        Choose(c.mode);
        ASSERT_TRUE(RunToEnd());
        EXPECT_EQ(rawNames(src), c.src);
        EXPECT_EQ(rawNames(cib), c.cib);
        EXPECT_EQ(readFile(cib + "/a.txt"), "alpha");
        EXPECT_EQ(readFile(cib + "/d/inner.txt"), "inner");
        EXPECT_TRUE(Header().startsWith(Localisation::Txt_Fin() + QString(8, u' '))) << Header().toStdString();
        EXPECT_FALSE(w->ProgWheelSync->Visible());
        EXPECT_TRUE(Fncts::DrapMenu);
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
    }
}
