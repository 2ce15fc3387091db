#include "fileops/FileopsTestSupport.h"

#include <sys/stat.h>

using testsupport::onDisk;
using testsupport::rawNames;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

using DeleteTest = FileopsTest;

TEST_F(DeleteTest, WithoutTrashTheItemIsDeletedForGood) {
    writeFile(tmp / "d/Tree/a/b", "b");
    ::symlink(tmp.path().c_str(), (tmp / "d/Tree/up").c_str());  // removed as a link, never followed
    EXPECT_FALSE(app().DeleteFileOrFolder(F("d/Tree"), FolderItem(), false));
    EXPECT_FALSE(onDisk(tmp / "d/Tree"));
    EXPECT_TRUE(onDisk(tmp / "d"));
    EXPECT_FALSE(Fncts::ArretUrg.load());
}

TEST_F(DeleteTest, NameCollisionsInTheTrashGiveNumberedNames) {
    const std::string files = data / "Trash/files/", info = data / "Trash/info/";
    writeFile(files + "a.txt", "first");
    writeFile(info + "a 1.txt.trashinfo", "taken");  // a name taken in info/ only is not free either
    writeFile(tmp / "d/a.txt", "second");
    EXPECT_FALSE(app().DeleteFileOrFolder(F("d/a.txt"), FolderItem(QString::fromStdString(data / "Trash")), false));
    EXPECT_FALSE(onDisk(tmp / "d/a.txt"));
    EXPECT_EQ(readFile(files + "a 2.txt"), "second");
    EXPECT_EQ(readFile(files + "a.txt"), "first");
    const std::string record = readFile(info + "a 2.txt.trashinfo");
    EXPECT_EQ(record.rfind("[Trash Info]\nPath=" + tmp.path() + "/d/a.txt\nDeletionDate=", 0), 0u) << record;

    // A plain history folder: a folder has no extension, a package keeps its own.
    ::mkdir((tmp / "hist").c_str(), 0700);
    for (const char* name : {"Photos", "Tool.app", "Photos", "notes.tar"}) {
        writeFile(tmp / (std::string("d/") + name + "/x"), name);
        EXPECT_FALSE(app().DeleteFileOrFolder(F(std::string("d/") + name), F("hist"), false));
    }
    EXPECT_EQ(rawNames(tmp / "hist"), (std::set<std::string>{"Photos", "Photos 1", "Tool.app", "notes.tar"}));
    writeFile(tmp / "d/Tool.app/x", "again");
    EXPECT_FALSE(app().DeleteFileOrFolder(F("d/Tool.app"), F("hist"), false));
    EXPECT_TRUE(onDisk(tmp / "hist/Tool 1.app/x"));
}

TEST_F(DeleteTest, AMissingItemOrUnusableTrashFailsWithoutStop) {
    writeFile(tmp / "d/a.txt", "a");
    writeFile(tmp / "notafolder", "");
    EXPECT_TRUE(app().DeleteFileOrFolder(F("d/a.txt"), F("notafolder"), false));
    EXPECT_EQ(readFile(tmp / "d/a.txt"), "a");
    EXPECT_TRUE(app().DeleteFileOrFolder(F("d/gone.txt"), F("d"), false));
    EXPECT_FALSE(Fncts::ArretUrg.load());
}

TEST_F(DeleteTest, NomIndexDossFindsTheFirstNameFreeInBothFolders) {
    writeFile(tmp / "one/r 1.txt", "");
    writeFile(tmp / "two/r 2.txt", "");
    struct Case {
        QString name, ext, expected;
    };
    for (const Case& c : {Case{"r.txt", ".txt", "r 3.txt"}, Case{"Photos", "", "Photos 1"},
                          Case{"Tool.app", ".app", "Tool 1.app"}}) {
        EXPECT_EQ(app().NomIndex_Doss(c.name, c.ext, F("one"), F("two")), c.expected);
    }
}

}  // namespace
