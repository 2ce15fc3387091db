/*
 * Walks two folder trees side by side and lists where they differ, or prints one tree's metadata
 * as text. CompareTrees hands both roots to a Comparer, whose Folder merges two directory listings
 * by name and passes each pair found on both sides to Item, which calls Folder again for
 * subfolders. Paths are kept relative to the roots, with a leading slash, so one string serves
 * both sides. The list of differences is shared by the whole walk and ends it once the limit is
 * reached.
 */
#include "TreeCompare.h"

#include "FsUtil.h"

#include <cstring>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <unistd.h>

namespace {

constexpr size_t kBlock = size_t(1) << 20;

class FileReader {
public:
    explicit FileReader(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC))
    {
        if (fd_ < 0)
            FailErrno("open", path);
    }
    ~FileReader() { close(fd_); }
    // Fills up to n bytes, fewer only at the end of the file.
    size_t Read(char* p, size_t n)
    {
        // read may return less than was asked before the end of the file. Without the loop, two
        // equal files could give blocks of different lengths and be reported as different.
        size_t got = 0;
        while (got < n) {
            const ssize_t r = read(fd_, p + got, n - got);
            if (r < 0)
                throw std::runtime_error(std::string("read: ") + strerror(errno));
            if (r == 0)
                break;
            got += size_t(r);
        }
        return got;
    }

private:
    int fd_;
};

bool SameContent(const std::string& a, const std::string& b)
{
    // Allocated once and used again for each pair of files, so two calls must not run at the same
    // time.
    static const std::unique_ptr<char[]> bufA(new char[kBlock]), bufB(new char[kBlock]);
    FileReader ra(a), rb(b);
    for (;;) {
        const size_t na = ra.Read(bufA.get(), kBlock), nb = rb.Read(bufB.get(), kBlock);
        if (na != nb || memcmp(bufA.get(), bufB.get(), na) != 0)
            return false;
        // A short block means both files have ended. Files of exactly 1 MiB need a second round,
        // in which both sides read 0 bytes and compare equal.
        if (na < kBlock)
            return true;
    }
}

std::string LinkTarget(const std::string& path)
{
    char buf[4096];
    const ssize_t n = readlink(path.c_str(), buf, sizeof buf);
    if (n < 0)
        FailErrno("readlink", path);
    return std::string(buf, size_t(n));
}

class Comparer {
public:
    Comparer(std::string a, std::string b, size_t limit, bool allowExtra)
        : a_(std::move(a)), b_(std::move(b)), limit_(limit), allowExtra_(allowExtra) {}

    // Goes up only when allowExtra is set; otherwise an extra item becomes a difference.
    long extras = 0;

    std::vector<std::string> Run()
    {
        Folder("");
        return diffs_;
    }

private:
    void Note(const std::string& rel, const std::string& what)
    {
        if (diffs_.size() < limit_)
            diffs_.push_back(rel + ": " + what);
    }

    void Folder(const std::string& rel)
    {
        // The merge needs both lists sorted by name in the order of std::string's <. With x, y on
        // one side and y, z on the other, x is missing, y is compared and z is extra.
        const std::vector<DirEntry> la = ListDir(a_ + rel), lb = ListDir(b_ + rel);
        size_t i = 0, j = 0;
        while ((i < la.size() || j < lb.size()) && diffs_.size() < limit_) {
            if (j == lb.size() || (i < la.size() && la[i].name < lb[j].name)) {
                Note(rel + "/" + la[i++].name, "missing in the target");
            } else if (i == la.size() || lb[j].name < la[i].name) {
                if (allowExtra_)
                    ++extras, ++j;
                else
                    Note(rel + "/" + lb[j++].name, "extra in the target");
            } else {
                Item(rel + "/" + la[i].name, la[i].st, lb[j].st);
                ++i, ++j;
            }
        }
    }

    void Item(const std::string& rel, const struct stat& sa, const struct stat& sb)
    {
        // Nothing further is compared once the kinds differ, as sizes, contents or link targets
        // would have no counterpart.
        if ((sa.st_mode & S_IFMT) != (sb.st_mode & S_IFMT))
            return Note(rel, "kinds differ");
        // Links are left out because Linux gives them no meaningful permissions of their own.
        if (!S_ISLNK(sa.st_mode) && (sa.st_mode & 07777) != (sb.st_mode & 07777))
            Note(rel, "modes differ");
        // Returns before the size and date checks, which therefore never apply to folders.
        if (S_ISDIR(sa.st_mode))
            return Folder(rel);
        if (S_ISLNK(sa.st_mode)) {
            if (LinkTarget(a_ + rel) != LinkTarget(b_ + rel))
                Note(rel, "link targets differ");
            return;
        }
        // Checked before the contents, so files of unequal size are never read.
        if (sa.st_size != sb.st_size)
            return Note(rel, "sizes differ (" + std::to_string(sa.st_size) + " / " + std::to_string(sb.st_size) + ")");
        // Does not return, so one file can be noted both for its date and for its contents.
        if (sa.st_mtim.tv_sec != sb.st_mtim.tv_sec || sa.st_mtim.tv_nsec != sb.st_mtim.tv_nsec)
            Note(rel, "modification dates differ");
        // Only regular files are opened; opening a named pipe for reading would block until a
        // writer came.
        if (S_ISREG(sa.st_mode) && !SameContent(a_ + rel, b_ + rel))
            Note(rel, "contents differ");
    }

    std::string a_, b_;
    size_t limit_;
    bool allowExtra_;
    std::vector<std::string> diffs_;
};

} // namespace

std::vector<std::string> CompareTrees(const std::string& a, const std::string& b, size_t limit, bool allowExtra,
    long* extras)
{
    Comparer comparer(a, b, limit, allowExtra);
    std::vector<std::string> diffs = comparer.Run();
    if (extras)
        *extras = comparer.extras;
    return diffs;
}

namespace {

// Unlike the comparison, this includes the size and date of folders. The mode is the raw st_mode
// in decimal, which holds the kind as well, and the nanoseconds are not padded: 5 ns prints as
// ".5". Two prints can be matched only if ListDir gives a stable order.
void Print(const std::string& root, const std::string& rel, std::string& out)
{
    for (const DirEntry& e : ListDir(root + rel)) {
        const struct stat& st = e.st;
        out += rel + "/" + e.name + "\t" + std::to_string(st.st_mode) + "\t" + std::to_string(st.st_size) + "\t" +
            std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + "\n";
        if (S_ISDIR(st.st_mode))
            Print(root, rel + "/" + e.name, out);
    }
}

} // namespace

std::string MetadataPrint(const std::string& root)
{
    std::string out;
    Print(root, "", out);
    return out;
}
