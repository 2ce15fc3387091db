/*
 * Builds a folder tree from a seed and later applies a small, repeatable set of changes to it.
 * ForScenario turns a name into counts and a seed; Generate makes the folders, fills them with
 * files and sets the folder dates last, while Mutate lists the files it finds and rewrites,
 * deletes and adds some. Each call runs on one Rng whose draws feed names, sizes, modes, dates and
 * contents alike, so adding, removing or reordering a single draw changes everything generated
 * after it.
 */
#include "TreeGen.h"

#include "FsUtil.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <numeric>
#include <set>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kChunk = size_t(8) << 20;
constexpr time_t kFirstDate = 1577836800;      // 2020-01-01: generated dates span three years from here
// The latest generated date lies below 1577836800 + 3 * 365 * 86400 = 1672444800.
constexpr time_t kMutationDate = 1700000000;  // 2023-11-14: newer than every generated date

// xorshift64*: fast, and the same sequence on every machine.
class Rng {
public:
    // A zero state would stay zero through all the shifts, so a zero seed is replaced by a
    // constant.
    explicit Rng(uint64_t seed) : s_(seed ? seed : 0x9E3779B97F4A7C15ull) {}
    uint64_t Next()
    {
        s_ ^= s_ >> 12;
        s_ ^= s_ << 25;
        s_ ^= s_ >> 27;
        return s_ * 0x2545F4914F6CDD1Dull;
    }
    // n must not be 0, as it is a divisor.
    uint64_t Below(uint64_t n) { return Next() % n; }
    // Both ends are included: Between(1, 3) is 1 + Below(3), hence 1, 2 or 3.
    uint64_t Between(uint64_t lo, uint64_t hi) { return lo + Below(hi - lo + 1); }
    void Fill(char* p, size_t n)
    {
        for (; n >= 8; p += 8, n -= 8) {
            const uint64_t v = Next();
            memcpy(p, &v, 8);
        }
        // Drawn even when no bytes are left, so filling 16 bytes uses three values. Skipping it
        // for n == 0 would shift everything generated later.
        const uint64_t v = Next();
        memcpy(p, &v, n);
    }

private:
    uint64_t s_;
};

const char* const kWords[] = {"Rapport", "Été", "photos", "Données brutes", "Ångström", "naïve", "Projet final",
    "février", "notes de cours", "Crème brûlée", "Zürich", "façade", "Čeština", "résumé", "Mañana", "Øresund",
    "archive", "señal", "Bibliothèque", "œuvre"};
const char* const kExtensions[] = {".txt", ".jpg", ".pdf", ".dat", ".odt", ""};

template <size_t N>
std::string Pick(Rng& rng, const char* const (&list)[N])
{
    return list[rng.Below(N)];
}

mode_t FileMode(Rng& rng)
{
    // Out of 40 files, on average one is private, one executable and 38 have the ordinary mode.
    const uint64_t r = rng.Below(40);
    return r == 0 ? 0600 : r == 1 ? 0755 : 0644;
}

struct timespec Date(time_t seconds)
{
    return {seconds, 0};
}

// One large write per chunk; the buffer is refilled per chunk so no two chunks repeat.
void WriteFile(const std::string& path, uint64_t size, mode_t mode, time_t mtime, Rng& rng, std::vector<char>& buf)
{
    // O_EXCL makes an existing path an error, so a file to be replaced must be unlinked first. The
    // final mode is set by fchmod at the end, which the umask does not affect.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        FailErrno("create", path);
    for (uint64_t done = 0; done < size;) {
        const size_t n = size_t(std::min<uint64_t>(size - done, buf.size()));
        rng.Fill(buf.data(), n);
        // write may take only part of the block, so it goes on from where the last call stopped.
        for (size_t off = 0; off < n;) {
            const ssize_t w = write(fd, buf.data() + off, n - off);
            if (w < 0) {
                close(fd);
                FailErrno("write", path);
            }
            off += size_t(w);
        }
        done += n;
    }
    // Set after the last write, since writing would move the modification date to the present.
    const struct timespec times[2] = {Date(mtime), Date(mtime)};
    if (fchmod(fd, mode) != 0 || futimens(fd, times) != 0) {
        close(fd);
        FailErrno("fchmod/futimens", path);
    }
    if (close(fd) != 0)
        FailErrno("close", path);
}

// Collects paths relative to root, of regular files only. Mutate picks by position in this list,
// so its choice also depends on the order ListDir gives.
void ListFiles(const std::string& root, const std::string& rel, std::vector<std::string>& out)
{
    for (const DirEntry& e : ListDir(rel.empty() ? root : root + "/" + rel)) {
        const std::string path = rel.empty() ? e.name : rel + "/" + e.name;
        if (S_ISDIR(e.st.st_mode))
            ListFiles(root, path, out);
        else if (S_ISREG(e.st.st_mode))
            out.push_back(path);
    }
}

// A file directly in the root gives an empty string, which Mutate takes to mean the root itself.
std::string Parent(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

} // namespace

bool TreeShape::ForScenario(const std::string& name, int files, TreeShape& shape)
{
    shape = TreeShape{};
    shape.name = name;
    if (name == "many-small") {
        shape.files = files > 0 ? files : 20000;
        shape.seed = 0x5EED0001;
    } else if (name == "big-files") {
        shape.files = files > 0 ? files : 2000;
        // One file in a hundred, but at least one: 2000 files give 20 big ones, 50 files give 1.
        shape.bigFiles = std::max(1, shape.files / 100);
        shape.seed = 0x5EED0002;
    } else if (name == "many-200k") {
        shape.files = files > 0 ? files : 200000;
        shape.seed = 0x5EED0003;
    } else if (name == "one-folder") {
        // Every file in the root: what grows with the size of one folder shows here.
        shape.files = files > 0 ? files : 100000;
        shape.seed = 0x5EED0004;
        shape.folders = 0;
        // Returns early because the common line below would give the scenario at least one folder.
        return true;
    } else {
        return false;
    }
    shape.folders = std::max(1, shape.files / 10);
    return true;
}

TreeStats TreeGen::Generate(const std::string& root) const
{
    Rng rng(shape_.seed);
    TreeStats stats;
    MakeDir(root);

    // Three levels: about cbrt(n) top folders, as many under each of them, the rest spread over the second level.
    const int total = shape_.folders;
    // For 2000 folders the cube root is about 12.6, so fan is 13: 13 top folders, 169 below them
    // and the remaining 1818 on the third level. The min calls keep small totals from going over,
    // and with total 0 all three counts are 0.
    const int fan = std::max(1, int(std::lround(std::cbrt(total))));
    const int n1 = std::min(fan, total);
    const int n2 = std::min(fan * fan, total - n1);
    const int n3 = total - n1 - n2;
    std::vector<std::string> dirs;  // relative to root, parents before children
    auto addDir = [&](const std::string& parent, int siblingIndex) {
        // The sibling number keeps names apart within one parent even when the same word is drawn
        // twice.
        const std::string name = Pick(rng, kWords) + " " + std::to_string(siblingIndex + 1);
        dirs.push_back(parent.empty() ? name : parent + "/" + name);
        MakeDir(root + "/" + dirs.back());
    };
    for (int i = 0; i < n1; ++i)
        addDir("", i);
    // Goes round the top folders in turn. With n1 = 13, i = 13 is back at the first parent as its
    // second child, so the name ends in 2.
    for (int i = 0; i < n2; ++i)
        addDir(dirs[size_t(i % n1)], i / n1);
    // Second-level folders start at index n1 of dirs. n2 is 0 only when n3 is too, so the
    // remainder never divides by zero.
    for (int i = 0; i < n3; ++i)
        addDir(dirs[size_t(n1 + i % n2)], i / n2);
    stats.folders = long(dirs.size());

    std::vector<char> buf(kChunk);
    // Spreads the big files evenly: 20 among 2000 puts one at every 100th index, starting with 0.
    const int bigEvery = shape_.bigFiles > 0 ? std::max(1, shape_.files / shape_.bigFiles) : 0;
    int bigDone = 0;
    for (int i = 0; i < shape_.files; ++i) {
        const uint64_t d = rng.Below(dirs.size() + 1);  // the last slot is the root itself
        const std::string folder = d == dirs.size() ? root : root + "/" + dirs[d];
        // The count is needed where the division leaves a remainder: 299 files with 2 big ones
        // give a step of 149, and indexes 0, 149 and 298 would make three.
        const bool big = bigEvery > 0 && i % bigEvery == 0 && bigDone < shape_.bigFiles;
        bigDone += big;
        const uint64_t size = big ? rng.Between(shape_.bigMin, shape_.bigMax) : rng.Between(shape_.smallMin, shape_.smallMax);
        const std::string name = Pick(rng, kWords) + " " + std::to_string(i) + (big ? ".mkv" : Pick(rng, kExtensions));
        const mode_t mode = FileMode(rng);
        const time_t mtime = kFirstDate + time_t(rng.Below(3 * 365 * 86400));
        WriteFile(folder + "/" + name, size, mode, mtime, rng, buf);
        ++stats.files;
        stats.bytes += size;
    }

    // Folder dates last: creating entries changes them.
    for (const std::string& dir : dirs)
        SetTimes(root + "/" + dir, Date(kFirstDate + time_t(rng.Below(3 * 365 * 86400))));
    // The root gets a fixed date instead of a drawn one, after everything in it has been created.
    SetTimes(root, Date(kFirstDate));
    return stats;
}

MutationStats TreeGen::Mutate(const std::string& root) const
{
    // A different sequence from Generate's but still fixed by the seed, so equal trees receive
    // equal changes.
    Rng rng(shape_.seed ^ 0xC4A17E);
    MutationStats stats;
    std::vector<std::string> files;
    ListFiles(root, "", files);
    const size_t n = files.size();
    if (n == 0)
        return stats;
    // With 20000 files, 200 are rewritten, 20 deleted and 20 added. With a single file, it is
    // rewritten, the min leaves none to delete, and one is added.
    const size_t rewrite = std::max<size_t>(1, n / 100);
    const size_t remove = std::min(n - rewrite, std::max<size_t>(1, n / 1000));
    const size_t add = std::max<size_t>(1, n / 1000);

    // A partial shuffle picks distinct files: the first `rewrite` are rewritten, the next `remove` deleted.
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    // Swaps each position with itself or a later one, so no file is picked twice. rewrite + remove
    // is at most n, which keeps n - i at 1 or more.
    for (size_t i = 0; i < rewrite + remove; ++i)
        std::swap(order[i], order[i + rng.Below(n - i)]);

    std::vector<char> buf(kChunk);
    // A set, so a folder with several changes gets one new date, and in sorted order, which keeps
    // the dates repeatable.
    std::set<std::string> touched;
    time_t date = kMutationDate;
    for (size_t i = 0; i < rewrite; ++i) {
        const std::string path = root + "/" + files[order[i]];
        struct stat st;
        // Size and mode must be read before the unlink, as the new file takes over the mode and
        // stays in the same size class.
        if (lstat(path.c_str(), &st) != 0)
            FailErrno("lstat", path);
        const bool big = uint64_t(st.st_size) >= shape_.bigMin;
        if (unlink(path.c_str()) != 0)
            FailErrno("unlink", path);
        const uint64_t size = big ? rng.Between(shape_.bigMin, shape_.bigMax) : rng.Between(shape_.smallMin, shape_.smallMax);
        // The date grows by a second per file written, so no two of them share one.
        WriteFile(path, size, st.st_mode & 07777, ++date, rng, buf);
        touched.insert(Parent(files[order[i]]));
        ++stats.rewritten;
    }
    for (size_t i = rewrite; i < rewrite + remove; ++i) {
        const std::string path = root + "/" + files[order[i]];
        if (unlink(path.c_str()) != 0)
            FailErrno("unlink", path);
        touched.insert(Parent(files[order[i]]));
        ++stats.deleted;
    }
    for (size_t i = 0; i < add; ++i) {
        // Picking through a file favours folders that hold many. The list predates the deletions,
        // but these remove only files, so the folder is still there.
        const std::string folder = Parent(files[rng.Below(n)]);
        const std::string name = "Nouveau fichier " + std::to_string(i + 1) + ".txt";
        WriteFile(root + "/" + (folder.empty() ? name : folder + "/" + name),
            rng.Between(shape_.smallMin, shape_.smallMax), 0644, ++date, rng, buf);
        touched.insert(folder);
        ++stats.added;
    }
    // Comes after all creating and unlinking, which would otherwise overwrite these dates. As date
    // keeps counting, the folders end up newer than the files written above.
    for (const std::string& folder : touched)
        SetTimes(folder.empty() ? root : root + "/" + folder, Date(++date));
    return stats;
}
