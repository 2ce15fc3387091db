#include "app/JournalRepeatColumn.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

// Every line gives back its own text, null and empty kept apart, across stretches of any length.
TEST(JournalRepeatColumnTest, GivesBackEveryLineAsItWasWritten) {
    const std::vector<QString> texts = {
        QStringLiteral("/a"), QStringLiteral("/a"), QStringLiteral("/a"),
        QString(),            QStringLiteral(""),   QStringLiteral(""),  QString(),
        QStringLiteral("/b"), QStringLiteral("/a"), QStringLiteral("/a"),
    };
    JournalRepeatColumn column;
    EXPECT_TRUE(column.isEmpty());
    for (const QString& t : texts) column << t;
    ASSERT_EQ(column.size(), qsizetype(texts.size()));
    for (qsizetype j = 0; j < column.size(); ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(column.at(j), texts[size_t(j)]);
        EXPECT_EQ(column[j].isNull(), texts[size_t(j)].isNull());
    }
    EXPECT_EQ(column.back(), QStringLiteral("/a"));
    EXPECT_TRUE(column.value(-1).isNull());
    // One past the end is null through value but throws through at.
    EXPECT_TRUE(column.value(column.size()).isNull());
    EXPECT_THROW(column.at(column.size()), std::out_of_range);

    column.clear();
    EXPECT_EQ(column.size(), 0);
    column.append(QStringLiteral("x"));
    EXPECT_EQ(column.at(0), QStringLiteral("x"));
}

}  // namespace
