/*
 * Checks the rules that classify file names (package, invisible, extension) and the keys used to
 * compare them. Most cases work on strings alone; IsPackage also looks at the disk, so its test
 * builds real folders, files and links. The key tests compare NameKey, NameKeyCaseless and
 * CaselessOfKey with Qt's own normalising and case folding, and with each other.
 */
#include "system/NameRules.h"

#include "common/TestSupport.h"
#include "core/NativeName.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace NameRules;

TEST(NameRulesTest, PackageNames) {
    struct Case {
        const char* name;
        bool package;
    };
    // Just the last extension counts, in any case, and something must stand before its dot:
    // "Tool.app.bak" and ".app" are both no packages.
    const Case cases[] = {
        {"Tool.app", true},   {"TOOL.APP", true},        {"Lib.framework", true}, {"Notes.rtfd", true},
        {"Photos Library.photoslibrary", true},          {"x.pkg", true},         {"app", false},
        {".app", false},      {"Tool.app.bak", false},   {"Tool.", false},        {"en.lproj", false},
        {"archive.zip", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsPackageName(QString::fromUtf8(c.name)), c.package) << c.name;
}

TEST(NameRulesTest, PackageNeedsARealFolder) {
    testsupport::TempDir tmp;
    ::mkdir((tmp / "A.app").c_str(), 0755);
    testsupport::writeFile(tmp / "B.app", "file");
    ::symlink((tmp / "A.app").c_str(), (tmp / "C.app").c_str());
    // All three names pass IsPackageName. A plain file and a link to a package still fail, because
    // the item itself must be a folder.
    EXPECT_TRUE(IsPackage(QString::fromStdString(tmp / "A.app")));
    EXPECT_FALSE(IsPackage(QString::fromStdString(tmp / "B.app")));
    EXPECT_FALSE(IsPackage(QString::fromStdString(tmp / "C.app")));
}

TEST(NameRulesTest, InvisibleAndExtension) {
    EXPECT_TRUE(IsInvisible(QStringLiteral(".DS_Store")));
    EXPECT_FALSE(IsInvisible(QStringLiteral("a.b")));
    // The second argument tells whether the name is a folder's. A folder has an extension only
    // when it is a package, so "Photos.2024" has none. A leading dot starts no extension and a
    // trailing one gives none.
    EXPECT_EQ(Extension(QStringLiteral("report.txt"), false), QStringLiteral(".txt"));
    EXPECT_EQ(Extension(QStringLiteral(".htaccess"), false), QString());
    EXPECT_EQ(Extension(QStringLiteral("Photos.2024"), true), QString());
    EXPECT_EQ(Extension(QStringLiteral("Tool.app"), true), QStringLiteral(".app"));
    EXPECT_EQ(Extension(QStringLiteral("trailing."), false), QString());
}

TEST(NameRulesTest, KeysNormaliseWithoutTouchingRawBytes) {
    const QString nfd = QString::fromUtf8("Cafe\xcc\x81");  // e + combining acute
    const QString nfc = QString::fromUtf8("Caf\xc3\xa9");
    EXPECT_NE(nfd, nfc);
    EXPECT_EQ(NameKey(nfd), nfc);
    // Differs in both form and case: the decomposed lower-case name must meet the composed
    // upper-case one.
    EXPECT_EQ(NameKeyCaseless(nfd), NameKeyCaseless(QString::fromUtf8("CAF\xc3\x89")));
    EXPECT_NE(NameKey(QStringLiteral("Readme")), NameKey(QStringLiteral("README")));

    // A name that is not UTF-8 keeps its bytes through both keys.
    const QByteArray raw("X\xff\xfe" "e\xcc\x81");
    // The bytes ff and fe are not valid UTF-8, yet must come back unchanged from ToNative. Around
    // them the keys still work: e plus accent becomes c3 a9, and the caseless key turns X into x.
    const QString escaped = FromNative(raw);
    EXPECT_EQ(ToNative(NameKey(escaped)), QByteArray("X\xff\xfe\xc3\xa9"));
    EXPECT_EQ(ToNative(NameKeyCaseless(escaped)), QByteArray("x\xff\xfe\xc3\xa9"));
}

// The quick paths (ASCII, text below the combining marks) and the key folded from the normal
// form give exactly what normalising and folding the whole name gives.
TEST(NameRulesTest, QuickKeysAgreeWithFullOnes) {
    const QByteArray names[] = {"", "readme.txt", "README.TXT", "Zz@[`{", "Caf\xc3\xa9 \xc3\x89T\xc3\x89",
                                "Cafe\xcc\x81", "Stra\xc3\x9f" "e", "\xc2\xb5m", "\xc3\x85ngstr\xc3\xb6m",
                                "\xe2\x84\xab", "\xce\xa3\xce\xa6", "A\xff\xfe" "e\xcc\x81", "\xf0\x9f\x98\x80X"};
    // Every character the quick paths cover, alone and in a name.
    for (char16_t c = 1; c < 0x300; ++c) {
        // The capitals on both sides give folding something to do even when `c` has no case. Text
        // below U+0300 is already in composed form, so folding alone is the right reference here.
        const QString name = QStringLiteral("Ab") + QChar(c) + QStringLiteral("Z");
        EXPECT_EQ(NameKeyCaseless(name), name.toCaseFolded()) << int(c);
        EXPECT_EQ(CaselessOfKey(name), name.toCaseFolded()) << int(c);
        EXPECT_EQ(NameKey(name), name.normalized(QString::NormalizationForm_C)) << int(c);
    }
    for (const QByteArray& raw : names) {
        const QString name = FromNative(raw);
        const QString full = NameKeyCaseless(name);
        // A caseless key derived from a stored NameKey must equal the one made from the name
        // itself, or the two could not be mixed in comparisons.
        EXPECT_EQ(CaselessOfKey(NameKey(name)), full) << raw.toHex().constData();
        // What normalising and folding every run gives, without any quick path.
        if (!name.contains(QChar(0xDCFF)) && !name.contains(QChar(0xDCFE))) {
            // Names holding the code units checked above, which carry the raw bytes ff and fe, are
            // left out: for them Qt's treatment of the whole string is not used as the reference.
            EXPECT_EQ(NameKey(name), name.normalized(QString::NormalizationForm_C)) << raw.toHex().constData();
            EXPECT_EQ(full, name.normalized(QString::NormalizationForm_C).toCaseFolded()) << raw.toHex().constData();
        }
    }
}

}  // namespace
