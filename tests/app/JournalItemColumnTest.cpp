#include "app/JournalItemColumn.h"
#include "framework/NativeName.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

QByteArray BytesOf(const FolderItem& item) { return item.IsNil() ? QByteArray() : ToNative(item.NativePath()); }

// Every item comes back byte for byte, in its line, whatever the lines before it shared.
TEST(JournalItemColumnTest, GivesBackEveryItemAsItWasWritten) {
    const std::vector<QByteArray> paths = {
        "/home/u/Source/a.txt",
        "/home/u/Source/a.txt",  // the same item again: shares its name
        "/home/u/Source/b.txt",  // same folder, same length, another name
        "",                      // Nil
        "/home/u/Source/b.txt",
        "/home/u/Source",              // a folder already in the table, kept whole
        "/home/u/Source/sub dir",      // a name with a space
        "/home/u/Source/sub dir/été.txt",
        "/home/u/Source/bad\xff\xfe name",  // not UTF-8
        "/home/u/.Trash",             // a trash folder named by every line
        "/home/u/.Trash",
        "/",
        "/top",
        "/home/u/Target/a.txt",  // same name, other folder
        "/home/u/Source/a.txtx",  // name differing only at its end from an earlier one
    };
    JournalItemColumn column;
    for (const QByteArray& p : paths) column.push_back(p.isEmpty() ? FolderItem() : FolderItem::FromNativeBytes(p));
    ASSERT_EQ(column.size(), paths.size());
    for (std::size_t j = 0; j < paths.size(); ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(BytesOf(column[j]), paths[j]);
        EXPECT_EQ(column[j].IsNil(), paths[j].isEmpty());
    }

    column.clear();
    EXPECT_TRUE(column.empty());
    column.push_back(FolderItem::FromNativeBytes("/x/y"));
    EXPECT_EQ(BytesOf(column[0]), QByteArray("/x/y"));

    // Many lines: names shared with the line before, across the places the column keeps, and a
    // column cut short in the middle of a stretch, then written on.
    std::vector<QByteArray> many;
    for (int i = 0; i < 70; ++i)
        many.push_back(i % 7 == 3 ? QByteArray() : "/d" + QByteArray::number(i % 3) + "/n" + QByteArray::number(i / 4));
    column.clear();
    for (const QByteArray& p : many) column.push_back(p.isEmpty() ? FolderItem() : FolderItem::FromNativeBytes(p));
    column.resize(37);
    many.resize(37);
    for (const QByteArray& p : {QByteArray("/d0/n9"), QByteArray("/d0/n9"), QByteArray("/d1/new")}) {
        column.push_back(FolderItem::FromNativeBytes(p));
        many.push_back(p);
    }
    ASSERT_EQ(column.size(), many.size());
    for (std::size_t j = 0; j < many.size(); ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(BytesOf(column[j]), many[j]);
    }

    column.assign(3, FolderItem());
    ASSERT_EQ(column.size(), 3u);
    EXPECT_TRUE(column[2].IsNil());
    column.resize(5);
    EXPECT_TRUE(column[4].IsNil());
}

}  // namespace
