#include "app/JournalPathColumn.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

// Every line gives back its text to the last code unit, null and empty kept apart, whatever the
// lines before it shared and wherever it falls among the places the column keeps.
TEST(JournalPathColumnTest, GivesBackEveryLineAsItWasWritten) {
    const QChar lone = QChar(char16_t(0xDC9F));  // a byte of a name that is not UTF-8
    const std::vector<QString> once = {
        QStringLiteral("Disque:home:u:Source:a.txt"),
        QStringLiteral("Disque:home:u:Source:a.txt"),  // the same again
        QStringLiteral("Disque:home:u:Source:b.txt"),
        QString(),
        QStringLiteral(""),
        QStringLiteral(":"),
        QStringLiteral(":sub:f.txt"),  // relative to a root
        QStringLiteral("Disque:home:u:Source:"),  // a folder's own text, already a folder of the table
        QStringLiteral("Disque:home:u:Cible:"),   // a folder's own text, new
        QStringLiteral("Disque:home:u:Cible:"),
        QStringLiteral("sans deux-points"),
        QStringLiteral("Disque:été:numéro ☃ 😀.txt"),
        QStringLiteral("Disque:x:bad") + lone + QStringLiteral(" name"),
        QStringLiteral("Disque:x:") + QChar(char16_t(0xD83D)),  // a lone high surrogate at the end
        QStringLiteral("Disque:x:") + QChar(char16_t(0xFFFF)) + QChar(u'\0') + QStringLiteral("z"),
        QStringLiteral("Disque:x:") + QChar(char16_t(0xFEFF)) + QStringLiteral("a"),  // not a byte-order mark
        QStringLiteral("Disque:home:u:Source:a.txtx"),
    };
    // Three rounds, so that every kind of line falls at and after the places the column keeps.
    std::vector<QString> texts;
    for (int round = 0; round < 3; ++round) {
        texts.insert(texts.end(), once.begin(), once.end());
        texts.push_back(QStringLiteral("Disque:round:") + QString::number(round));
    }
    JournalPathColumn column;
    EXPECT_TRUE(column.isEmpty());
    for (const QString& t : texts) column.append(t);
    ASSERT_EQ(column.size(), qsizetype(texts.size()));
    for (qsizetype j = 0; j < column.size(); ++j) {
        SCOPED_TRACE(j);
        const QString got = column.at(j);
        EXPECT_EQ(got, texts[size_t(j)]);
        EXPECT_EQ(got.size(), texts[size_t(j)].size());
        EXPECT_EQ(got.isNull(), texts[size_t(j)].isNull());
    }

    EXPECT_TRUE(column.value(-1).isNull());
    EXPECT_TRUE(column.value(column.size()).isNull());
    EXPECT_THROW(column.at(column.size()), std::out_of_range);

    column.clear();
    EXPECT_TRUE(column.isEmpty());
    column.append(QStringLiteral("a:b"));
    ASSERT_EQ(column.size(), 1);
    EXPECT_EQ(column.at(0), QStringLiteral("a:b"));
}

}  // namespace
