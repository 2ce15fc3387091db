#include "app/JournalCodeColumn.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

// Every line gives back its own text, null and empty kept apart, and a line rewritten gives back
// its new text while the others keep theirs.
TEST(JournalCodeColumnTest, GivesBackEveryLineAsItWasWritten) {
    std::vector<QString> texts = {
        QStringLiteral("Copie_Src->Cib"), QString(), QStringLiteral(""), QStringLiteral("txt"),
        QStringLiteral("Copie_Src->Cib"), QStringLiteral("◊+"), QString(), QStringLiteral("TXT"),
    };
    JournalCodeColumn column;
    EXPECT_TRUE(column.isEmpty());
    for (const QString& t : texts) column.append(t);
    const auto check = [&] {
        ASSERT_EQ(column.size(), qsizetype(texts.size()));
        for (qsizetype j = 0; j < column.size(); ++j) {
            SCOPED_TRACE(j);
            EXPECT_EQ(column.at(j), texts[size_t(j)]);
            EXPECT_EQ(column[j].isNull(), texts[size_t(j)].isNull());
        }
    };
    check();

    column.set(0, QStringLiteral("NeRienFaire"));
    texts[0] = QStringLiteral("NeRienFaire");
    column.set(2, QString());
    texts[2] = QString();
    check();

    EXPECT_TRUE(column.value(-1).isNull());
    EXPECT_TRUE(column.value(column.size()).isNull());
    EXPECT_THROW(column.at(column.size()), std::out_of_range);
    EXPECT_THROW(column.set(column.size(), QStringLiteral("x")), std::out_of_range);

    column.clear();
    column.append(QStringLiteral("x"));
    ASSERT_EQ(column.size(), 1);
    EXPECT_EQ(column.at(0), QStringLiteral("x"));
}

}  // namespace
