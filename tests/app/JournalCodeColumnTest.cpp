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

// A table that outgrows one byte, then two, keeps every line's text, whether a line was added or
// rewritten when the lines widened.
TEST(JournalCodeColumnTest, KeepsEveryLineAsItsTableGrows) {
    JournalCodeColumn column;
    std::vector<QString> texts;
    auto add = [&](const QString& t) {
        column.append(t);
        texts.push_back(t);
    };
    add(QStringLiteral("first"));
    add(QString());
    for (int i = 0; i < 100000; ++i) add(i % 3 == 0 ? QStringLiteral("first") : QString::number(i));
    column.set(1, QStringLiteral("rewritten"));
    texts[1] = QStringLiteral("rewritten");
    ASSERT_EQ(column.size(), qsizetype(texts.size()));
    for (qsizetype j = 0; j < column.size(); ++j) {
        ASSERT_EQ(column.at(j), texts[size_t(j)]) << j;
        ASSERT_EQ(column.at(j).isNull(), texts[size_t(j)].isNull()) << j;
    }

    // Widened by a rewrite alone.
    JournalCodeColumn small;
    for (int i = 0; i < 300; ++i) small.append(QStringLiteral("a"));
    for (int i = 0; i < 300; ++i) small.set(i, QString::number(i));
    for (int i = 0; i < 300; ++i) ASSERT_EQ(small.at(i), QString::number(i)) << i;
    small.clear();
    small.append(QStringLiteral("x"));
    EXPECT_EQ(small.at(0), QStringLiteral("x"));
}

}  // namespace
