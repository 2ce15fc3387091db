#include "app/App.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QTimeZone>
#include <cstdlib>
#include <gtest/gtest.h>

// The build line's date is this build's: the day the program was built, or for a reproducible
// build the commit's day (SOURCE_DATE_EPOCH), never a date written once into the source.
TEST(BuildDate, IsTheDayThisProgramWasBuilt) {
    const QDate shown = QDate::fromString(App::BuildDate(), Qt::ISODate);
    ASSERT_TRUE(shown.isValid()) << App::BuildDate().toStdString();
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
        EXPECT_EQ(shown, QDateTime::fromSecsSinceEpoch(std::atoll(epoch), QTimeZone::utc()).date());
        return;
    }
    // This program is linked after the date is written: the same day, or the next one when the
    // build crossed midnight.
    const QDate linked = QFileInfo(QStringLiteral("/proc/self/exe")).lastModified().toUTC().date();
    EXPECT_TRUE(shown == linked || shown == linked.addDays(-1))
        << App::BuildDate().toStdString() << " for a program linked on " << linked.toString(Qt::ISODate).toStdString();
}
