/*
 * Checks how text files are read and written, on real files in temporary folders. The reading
 * tests write exact bytes, then compare the lines or the decoded text that come back, so that line
 * ends, a leading mark and malformed bytes are each seen. The writing tests follow a stream from
 * Create, which puts a temporary beside the target, through its writes to Close, which puts it in
 * the target's place. Listing the folder afterwards shows that no temporary is left, whether the
 * stream was closed, dropped or refused.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <dirent.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "common/FatImage.h"
#include "common/TestSupport.h"
#include "core/Exceptions.h"
#include "core/TextInputStream.h"
#include "core/TextOutputStream.h"

using testsupport::TempDir;

namespace {

// The names in a folder, which must exist. They are sorted because readdir gives them in no set
// order and the tests compare them with fixed lists; "." and ".." are left out so that an empty
// folder gives an empty list.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* d = opendir(folder.c_str());
    while (dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// Collects the lines as stored, undecoded and without their line ends. EndOfFile is asked before
// each read, so an empty file gives no line at all rather than one empty line.
std::vector<QByteArray> ReadAllLineBytes(const QString& path) {
    TextInputStream in = TextInputStream::Open(path);
    in.SetEncoding(Encodings::UTF8());
    std::vector<QByteArray> lines;
    while (!in.EndOfFile()) lines.push_back(in.ReadLineBytes());
    in.Close();
    return lines;
}

}  // namespace

TEST(TextInputStream, SplitsOnEveryLineEndAndKeepsRawBytes) {
    TempDir dir;
    // Eight lines: the mark in front is skipped, and LF, CR LF and CR each end one line. After
    // "end", CR LF closes the fourth line, then LF, CR and CR each close an empty one, and "last"
    // has no line end.
    const std::string content = "\xEF\xBB\xBF" "lf\ncrlf\r\ncr\rbad \xFF\xFE end\r\n\n\r\rlast";
    const std::string path = dir / "mixed.txt";
    testsupport::writeFile(path, content);

    const std::vector<QByteArray> expected = {"lf", "crlf", "cr", "bad \xFF\xFE end", "", "", "", "last"};
    EXPECT_EQ(ReadAllLineBytes(QString::fromStdString(path)), expected);

    TextInputStream in = TextInputStream::Open(QString::fromStdString(path));
    in.SetEncoding(Encodings::UTF8());
    std::vector<QString> lines;
    while (!in.EndOfFile()) lines.push_back(in.ReadLine());
    ASSERT_EQ(lines.size(), expected.size());
    EXPECT_EQ(lines[0], QStringLiteral("lf"));
    // Decoding replaces each malformed byte by its own U+FFFD, two here, where ReadLineBytes gave
    // FF FE unchanged.
    EXPECT_EQ(lines[3], QString::fromUtf8("bad \xEF\xBF\xBD\xEF\xBF\xBD end"));
    EXPECT_EQ(in.ReadLine(), QString());  // reading past the end gives nothing
}

TEST(TextInputStream, FinalLineEndAndEmptyLastLine) {
    struct Case {
        std::string content;
        std::vector<QByteArray> lines;
    };
    // A line end closes a line and does not open another: "a\n" is one line, while "a\n\n" is "a"
    // and an empty one.
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\n\n", {"a", ""}},
        {"a\r", {"a"}},
        {"a\r\n\r\n", {"a", ""}},
        {"\n", {""}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        testsupport::writeFile(dir / "f.txt", c.content);
        EXPECT_EQ(ReadAllLineBytes(QString::fromStdString(dir / "f.txt")), c.lines) << QByteArray::fromStdString(c.content).toHex().constData();
    }
}

TEST(TextInputStream, LineEndsAcrossReadChunks) {
    // Lines long enough that a CR, or a CR LF pair, falls on the edge of a read.
    TempDir dir;
    std::string content;
    std::vector<QByteArray> expected;
    // Each round adds len + 4 bytes, so the line ends drift across the multiples of 65536. At
    // length 65534 the lone CR is byte 327679, the last before such a multiple; at 65535 the CR of
    // the pair is byte 393215 and its LF is byte 393216, just past one.
    for (int len = 65530; len < 65540; ++len) {
        const std::string line(static_cast<size_t>(len), 'x');
        content += line + "\r\n" + "y\r";
        expected.push_back(QByteArray::fromStdString(line));
        expected.push_back("y");
    }
    testsupport::writeFile(dir / "long.txt", content);
    EXPECT_EQ(ReadAllLineBytes(QString::fromStdString(dir / "long.txt")), expected);
}

TEST(TextInputStream, ReadAllDecodesTheRestInItsEncoding) {
    TempDir dir;
    // E9 followed by CR is malformed UTF-8, so "é" can only come from the encoding set on the
    // stream. ReadAll starts after the line already read and keeps the CR LF that ReadLine would
    // have dropped.
    testsupport::writeFile(dir / "l1.txt", "first\ncaf\xE9\r\nend");
    TextInputStream in = TextInputStream::Open(QString::fromStdString(dir / "l1.txt"));
    in.SetEncoding(Encodings::WindowsLatin1());
    EXPECT_EQ(in.ReadLine(), QStringLiteral("first"));
    EXPECT_EQ(in.ReadAll(), QString::fromUtf8("café\r\nend"));
    EXPECT_TRUE(in.EndOfFile());
}

TEST(TextInputStream, OpenFailuresCarryTheErrorNumber) {
    TempDir dir;
    try {
        TextInputStream::Open(QString::fromStdString(dir / "missing.txt"));
        FAIL() << "no exception";
    } catch (const IOException& e) {
        EXPECT_EQ(e.ErrorNumber(), ENOENT);
    }
    try {
        // On Linux a read-only open() of a folder succeeds, so Open has to find out by a further
        // step that this is no file.
        TextInputStream::Open(dir.qpath());
        FAIL() << "no exception";
    } catch (const IOException& e) {
        EXPECT_EQ(e.ErrorNumber(), EISDIR);
    }
}

TEST(TextOutputStream, ReplacesTheFileOnlyWhenClosed) {
    TempDir dir;
    const std::string path = dir / "Prefs.txt";
    testsupport::writeFile(path, "old content\n");
    // A mode that a newly made file would hardly get by itself, so finding it after the Close
    // shows that it was carried over.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    const QString qpath = QString::fromStdString(path);

    {  // dropped without Close, as after an error: the old file stays, no temporary is left
        TextOutputStream out = TextOutputStream::Create(qpath);
        out.Write(QStringLiteral("half a file"));
        EXPECT_EQ(testsupport::readFile(path), "old content\n");
        EXPECT_EQ(Entries(dir.path()).size(), 2u);  // the file and the temporary
    }
    EXPECT_EQ(testsupport::readFile(path), "old content\n");
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"Prefs.txt"});

    TextOutputStream out = TextOutputStream::Create(qpath);
    out.SetEncoding(Encodings::UTF8());
    out.Write(QString::fromUtf8("clé :@: é\n"));
    out.WriteLine(QStringLiteral("second"));
    // Only later WriteLine calls use the new delimiter: "second" has already been given its LF,
    // and "third" gets CR LF. Write adds nothing to its text.
    out.SetDelimiter(QStringLiteral("\r\n"));
    out.WriteLine(QStringLiteral("third"));
    EXPECT_EQ(testsupport::readFile(path), "old content\n");
    out.Close();
    out.Close();  // a second Close does nothing
    EXPECT_EQ(testsupport::readFile(path), "cl\xC3\xA9 :@: \xC3\xA9\nsecond\nthird\r\n");
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"Prefs.txt"});
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask 07777 takes in the set-id and sticky bits too, so none of these may appear on the
    // replacement.
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    EXPECT_THROW(out.Write(QStringLiteral("late")), IOException);
}

// A stick that keeps no permissions (FAT) refuses to set the old file's mode on its replacement: the
// file is replaced all the same, as a copy onto it is.
TEST(TextOutputStream, ReplacesAFileOnAStickThatKeepsNoPermissions) {
    if (const std::string missing = testsupport::FatImage::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    TempDir t;
    // Declared after the folder that holds its image, so it is destroyed before that folder is.
    testsupport::FatImage stick(t.path());
    if (!stick.Mounted()) GTEST_SKIP() << "fusefat could not mount an image here";
    const std::string path = stick.Folder() + "/Log.txt";
    testsupport::writeFile(path, "old log\n");
    TextOutputStream out = TextOutputStream::Create(QString::fromStdString(path));
    out.WriteLine(QStringLiteral("new log"));
    out.Close();
    EXPECT_EQ(testsupport::readFile(path), "new log\n");
    EXPECT_EQ(Entries(stick.Folder()), std::vector<std::string>{"Log.txt"});
}

// A file system that keeps permissions may still refuse the old mode on the replacement (here the
// replacement given to the old file's owner by a process that may change owners but not modes): the
// old file's narrow permissions are never widened to the default ones.
TEST(TextOutputStream, NeverWidensTheModeOfTheFileItReplaces) {
    if (geteuid() != 0) GTEST_SKIP() << "needs to give a file to another owner";
    TempDir dir;
    const std::string path = dir / "Prefs.txt";
    testsupport::writeFile(path, "secret\n");
    // With another owner, the mode of a replacement given to that owner can be changed only by a
    // process holding CAP_FOWNER, which the thread below gives up.
    ASSERT_EQ(chown(path.c_str(), 1234, 1234), 0);
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    // A thread of its own, so that the main thread keeps its capabilities for the checks and for
    // removing the folder.
    std::thread([&path] {
        // Capabilities set through the system call are this thread's own.
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        // Version 3 of the call passes 64 capability bits as two 32-bit halves, so both must be
        // there, read first and then written back with one bit changed.
        __user_cap_data_struct data[2]{};
        ASSERT_EQ(syscall(SYS_capget, &header, data), 0);
        // CAP_FOWNER is in the low half. CAP_CHOWN is left alone, so giving the file away still
        // works while setting its mode afterwards is refused.
        data[0].effective &= ~(1u << CAP_FOWNER);
        ASSERT_EQ(syscall(SYS_capset, &header, data), 0);
        // Replacing the file and raising an IOException are both accepted; what counts is the mode
        // found afterwards.
        try {
            TextOutputStream out = TextOutputStream::Create(QString::fromStdString(path));
            out.WriteLine(QStringLiteral("new secret"));
            out.Close();
        } catch (const IOException&) {
        }
    }).join();
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // Any bit beyond the owner's read and write fails: 0600 leaves 0, while 0644 would leave 044.
    EXPECT_EQ(st.st_mode & 0777 & ~0600u, 0u) << std::oct << (st.st_mode & 0777);
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"Prefs.txt"});
}

// Files closed together all replace theirs; one that cannot be put in place is dropped without a
// trace and leaves its old file, and the others still go.
TEST(TextOutputStream, ClosedTogetherEachGoesOrStaysAsAlone) {
    TempDir dir;
    const std::string prefs = dir / "Prefs.txt", fonts = dir / "Fonts.txt", blocked = dir / "Blocked.txt";
    testsupport::writeFile(prefs, "old prefs\n");
    TextOutputStream a = TextOutputStream::Create(QString::fromStdString(prefs));
    TextOutputStream b = TextOutputStream::Create(QString::fromStdString(fonts));
    // Created while its path is still free: Create refuses a folder at once with EISDIR, and the
    // failure wanted here is the later one, at the close.
    TextOutputStream c = TextOutputStream::Create(QString::fromStdString(blocked));
    a.Write(QStringLiteral("new prefs\n"));
    b.Write(QStringLiteral("fonts\n"));
    c.Write(QStringLiteral("never\n"));
    // A folder in the way makes the rename fail.
    ASSERT_EQ(mkdir(blocked.c_str(), 0700), 0);
    // Something inside the folder, to show below that the failed rename left its contents alone.
    testsupport::writeFile(blocked + "/inside", "x");

    // The results stand in the order of the streams given. A null entry is allowed and gives false
    // in its place, without stopping those after it.
    const std::vector<bool> done = TextOutputStream::CloseTogether({&a, nullptr, &b, &c});
    EXPECT_EQ(done, (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(testsupport::readFile(prefs), "new prefs\n");
    EXPECT_EQ(testsupport::readFile(fonts), "fonts\n");
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"Blocked.txt", "Fonts.txt", "Prefs.txt"}));
    EXPECT_EQ(Entries(blocked), std::vector<std::string>{"inside"});
    // Closed already: nothing more to do, as a second Close.
    EXPECT_EQ(TextOutputStream::CloseTogether({&a}), std::vector<bool>{true});
}

TEST(TextOutputStream, WritesInItsEncodingAndCreatesNewFiles) {
    TempDir dir;
    const std::string path = dir / "log.txt";
    TextOutputStream out = TextOutputStream::Create(QString::fromStdString(path));
    out.SetEncoding(Encodings::MacRoman());
    // The emoji is two UTF-16 units in the QString but one character, so it becomes a single "?".
    out.Write(QString::fromUtf8("é€\t😀"));
    out.Close();
    EXPECT_EQ(testsupport::readFile(path), "\x8E\xDB\t?");
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"log.txt"});
}

TEST(TextOutputStream, CreateFailuresCarryTheErrorNumber) {
    TempDir dir;
    const auto errorOf = [](const std::string& path) {
        try {
            TextOutputStream::Create(QString::fromStdString(path));
        } catch (const IOException& e) {
            // The 0 returned below, when nothing is raised, matches no expected number, so a
            // Create that wrongly succeeds fails the test.
            return e.ErrorNumber();
        }
        return 0;
    };
    EXPECT_EQ(errorOf(dir / "no-folder/f.txt"), ENOENT);
    EXPECT_EQ(errorOf(dir.path()), EISDIR);
    // Neither refusal may leave a temporary behind.
    EXPECT_TRUE(Entries(dir.path()).empty());
}
