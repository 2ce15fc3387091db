#include <gtest/gtest.h>

#include "framework/SaveFileDialog.h"
#include "texts/FileTypes.h"
#include "texts/Localisation.h"

TEST(FileTypes, AccessorsAreNilBeforeInitialiseThenKeepTheFourTypes) {
    // The first test of this file to touch the module sees it before start-up.
    if (FileTypes::AllFileTypes().empty()) {
        EXPECT_EQ(FileTypes::Any(), nullptr);
        EXPECT_EQ(FileTypes::AcceptDrop(), nullptr);
        EXPECT_EQ(FileType::DialogFilter(Localisation::TypeTexte()), QString());
        FileTypes::_Initialize();
    }
    const auto& all = FileTypes::AllFileTypes();
    ASSERT_EQ(all.size(), 4u);
    const std::vector<const FileType*> accessors = {FileTypes::Any(), FileTypes::Folder(), FileTypes::QueText(),
                                                    FileTypes::AcceptDrop()};
    const QStringList names = {QStringLiteral("any"), QStringLiteral("folder"), Localisation::TypeTexte(),
                               QStringLiteral("acceptdrop")};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(all[i], accessors[i]);
        EXPECT_EQ(QString(*all[i]), names[int(i)]);
    }
    EXPECT_EQ(FileTypes::Any(), FileTypes::Any());
    EXPECT_EQ(FileTypes::Any()->Extensions().split(QLatin1Char(';')), QStringList{QStringLiteral(".*")});

    // What the dialogs get for the names they are given.
    EXPECT_EQ(FileType::DialogFilter(Localisation::TypeTexte()), Localisation::TypeTexte() + QStringLiteral(" (*.txt)"));
    EXPECT_EQ(FileType::DialogFilter(QStringLiteral("any")), QStringLiteral("any (*)"));
    EXPECT_EQ(FileType::DialogFilter(QStringLiteral("nonesuch")), QString());
}

// The save dialog is given the text type's name, and shows that name in the interface's language
// with the files it stands for, never a bare word Qt would take for a file name.
TEST(FileTypes, TheSaveDialogShowsTheTypeInWordsWithItsPattern) {
    if (FileTypes::AllFileTypes().empty()) FileTypes::_Initialize();
    SaveFileDialog dlg;
    dlg.SetFilter(FileTypes::QueText()->ToText());
    EXPECT_EQ(dlg.NameFilter(), Localisation::TypeTexte() + QStringLiteral(" (*.txt)"));
    dlg.SetFilter(QStringLiteral("Images (*.png)"));
    EXPECT_EQ(dlg.NameFilter(), QStringLiteral("Images (*.png)"));
}
