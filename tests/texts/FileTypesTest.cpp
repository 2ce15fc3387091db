#include <gtest/gtest.h>

#include "texts/FileTypes.h"

TEST(FileTypes, AccessorsAreNilBeforeInitialiseThenKeepTheFourTypes) {
    // The first test of this file to touch the module sees it before start-up.
    if (FileTypes::AllFileTypes().empty()) {
        EXPECT_EQ(FileTypes::Any(), nullptr);
        EXPECT_EQ(FileTypes::AcceptDrop(), nullptr);
        EXPECT_EQ(FileType::DialogFilter(QStringLiteral("text")), QString());
        FileTypes::_Initialize();
    }
    const auto& all = FileTypes::AllFileTypes();
    ASSERT_EQ(all.size(), 4u);
    const std::vector<const FileType*> accessors = {FileTypes::Any(), FileTypes::Folder(), FileTypes::QueText(),
                                                    FileTypes::AcceptDrop()};
    const QStringList names = {QStringLiteral("any"), QStringLiteral("folder"), QStringLiteral("text"),
                               QStringLiteral("acceptdrop")};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(all[i], accessors[i]);
        EXPECT_EQ(QString(*all[i]), names[int(i)]);
    }
    EXPECT_EQ(FileTypes::Any(), FileTypes::Any());
    EXPECT_EQ(FileTypes::Any()->Extensions().split(QLatin1Char(';')), QStringList{QStringLiteral(".*")});

    // What the dialogs get for the names they are given.
    EXPECT_EQ(FileType::DialogFilter(QStringLiteral("text")), QStringLiteral("text (*.txt)"));
    EXPECT_EQ(FileType::DialogFilter(QStringLiteral("any")), QStringLiteral("any (*)"));
    EXPECT_EQ(FileType::DialogFilter(QStringLiteral("nonesuch")), QString());
}
