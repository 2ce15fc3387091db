// velutra-caserename: how long a case rename of a folder takes on a FAT stick read through FUSE, with
// full files against empty ones.
//
// Makes a FAT image, mounts it through fusefat (as root, or where FUSE lets this user mount) under a
// name of its own, writes two folders of N files each (N empty files; N files of M MiB), then, R times
// over, renames each folder to another letter case and back the way a run does (FolderItem::SetName:
// through a held name, under a move record). Prints the median and range of each, and whether the full
// folder's median stays within twice the empty one's plus half a second. Always unmounts.
#include "core/FolderItem.h"
#include "core/RecordedMove.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

void usage() {
    std::fputs("usage: velutra-caserename [--files N] [--mib M] [--repeat R] [--work DIR] [--keep]\n"
               "  --files N   files in each folder (default 8)\n"
               "  --mib M     size of each full file in MiB (default 32)\n"
               "  --repeat R  renames timed per folder and direction (default 5)\n"
               "  --work DIR  where the image goes; must be absent or empty (default: a new folder under $TMPDIR or /tmp)\n"
               "  --keep      keep the image at the end\n",
               stderr);
}

// Runs a program with its arguments, no shell; its exit code, or -1.
int run(const std::vector<std::string>& args, bool quiet = true) {
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (quiet) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The image mounted while the object lives.
class Stick {
public:
    Stick(const std::string& work, long long bytes) : mount_(work + "/velutra-caserename-" + std::to_string(::getpid())) {
        const std::string image = work + "/fat.img";
        const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 || ::ftruncate(fd, bytes) != 0) {
            std::perror(image.c_str());
            if (fd >= 0) ::close(fd);
            return;
        }
        ::close(fd);
        if (::mkdir(mount_.c_str(), 0755) != 0 || run({"/usr/sbin/mkfs.vfat", "-F", "32", image}) != 0) {
            std::fprintf(stderr, "mkfs.vfat failed (package dosfstools)\n");
            return;
        }
        mounted_ = run({"/usr/bin/fusefat", "-o", "rw+", image, mount_}) == 0;
        struct stat in, out;
        if (mounted_ && (::stat(mount_.c_str(), &in) != 0 || ::stat(work.c_str(), &out) != 0 || in.st_dev == out.st_dev)) {
            std::fprintf(stderr, "fusefat said it mounted %s, but it is no other file system\n", mount_.c_str());
            usable_ = false;
            return;
        }
        usable_ = mounted_;
        if (!mounted_) std::fprintf(stderr, "fusefat could not mount the image (package fusefat, /dev/fuse, root)\n");
    }
    ~Stick() {
        if (mounted_ && run({"/usr/bin/fusermount", "-u", mount_}) != 0)
            std::fprintf(stderr, "could not unmount %s\n", mount_.c_str());
        ::rmdir(mount_.c_str());
    }
    Stick(const Stick&) = delete;
    Stick& operator=(const Stick&) = delete;
    bool usable() const { return usable_; }
    const std::string& folder() const { return mount_; }

private:
    std::string mount_;
    bool mounted_ = false;
    bool usable_ = false;
};

// `count` files of `bytes` each in a new folder, contents that no two blocks share.
bool makeFolder(const std::string& folder, int count, long long bytes) {
    if (::mkdir(folder.c_str(), 0755) != 0) return false;
    std::vector<unsigned long long> block(1 << 17);  // 1 MiB
    unsigned long long x = 0x9e3779b97f4a7c15ULL;
    for (int i = 0; i < count; ++i) {
        const std::string path = folder + "/file " + std::to_string(i) + ".bin";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        for (long long left = bytes; left > 0;) {
            for (unsigned long long& v : block) {
                x ^= x << 13;
                x ^= x >> 7;
                x ^= x << 17;
                v = x;
            }
            const size_t n = size_t(std::min<long long>(left, (long long)(block.size() * sizeof block[0])));
            if (::write(fd, block.data(), n) != ssize_t(n)) {
                ::close(fd);
                return false;
            }
            left -= (long long)n;
        }
        if (::close(fd) != 0) return false;
    }
    return true;
}

// Every file of the folder, with its size: what a rename must leave as it was.
std::vector<std::pair<std::string, long long>> files(const std::string& folder) {
    std::vector<std::pair<std::string, long long>> out;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            if (e->d_name[0] == '.') continue;
            struct stat st;
            const std::string path = folder + "/" + e->d_name;
            if (::lstat(path.c_str(), &st) == 0) out.emplace_back(e->d_name, (long long)st.st_size);
        }
        ::closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The names a folder lists, so that a case rename is seen as the disk holds it.
std::vector<std::string> names(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& [name, size] : files(folder)) out.push_back(name);
    return out;
}

// Renames `from` (of `parent`) to `to` as a run does; seconds taken, or -1 when it failed.
double timedRename(const std::string& parent, const std::string& from, const std::string& to) {
    const auto start = std::chrono::steady_clock::now();
    try {
        FolderItem(QString::fromStdString(parent + "/" + from)).SetName(QString::fromStdString(to));
    } catch (...) {
        return -1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::vector<std::string> listed = names(parent);
    return std::find(listed.begin(), listed.end(), to) != listed.end() ? seconds : -1;
}

struct Figures {
    double median, min, max;
};

Figures figures(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    const size_t n = times.size();
    return {n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2, times.front(), times.back()};
}

}  // namespace

int main(int argc, char** argv) {
    int count = 8, repeat = 5;
    long long mib = 32;
    std::string work;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--files") == 0 && hasValue) {
            count = int(std::strtol(argv[++i], nullptr, 10));
        } else if (std::strcmp(argv[i], "--mib") == 0 && hasValue) {
            mib = std::strtoll(argv[++i], nullptr, 10);
        } else if (std::strcmp(argv[i], "--repeat") == 0 && hasValue) {
            repeat = int(std::strtol(argv[++i], nullptr, 10));
        } else if (std::strcmp(argv[i], "--work") == 0 && hasValue) {
            work = argv[++i];
        } else if (std::strcmp(argv[i], "--keep") == 0) {
            keep = true;
        } else {
            usage();
            return 2;
        }
    }
    if (count < 1 || count > 1000 || mib < 0 || mib > 1024 || (long long)count * mib > 3000 || repeat < 1 || repeat > 100) {
        usage();
        return 2;
    }
    if (work.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/velutra-caserename-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            return 2;
        }
        work = pattern;
    } else if (::mkdir(work.c_str(), 0700) != 0 && (errno != EEXIST || !names(work).empty())) {
        std::fprintf(stderr, "%s must be absent or empty\n", work.c_str());
        return 2;
    }
    // The move records' key in a folder of the benchmark's own, never the user's data folder.
    SetMoveRecordKeyFolder(QByteArray::fromStdString(work + "/data"));

    int status = 1;
    {
        // Room for the full files, FAT's own tables and a spare folder's worth.
        Stick stick(work, std::max(64LL, count * mib * 5 / 4 + 64) << 20);
        if (!stick.usable()) {
            status = 2;
        } else {
            const std::string root = stick.folder();
            const std::string empty = root + "/empty", full = root + "/full";
            std::fprintf(stderr, "writing %d files of %lld MiB on the stick...\n", count, mib);
            if (!makeFolder(empty, 0, 0) || !makeFolder(empty + "/docs", count, 0) || !makeFolder(full, 0, 0) ||
                !makeFolder(full + "/docs", count, mib << 20)) {
                std::fprintf(stderr, "could not write the folders on the stick\n");
                status = 2;
            } else {
                ::sync();
                const auto before = std::make_pair(files(empty + "/docs"), files(full + "/docs"));
                std::vector<double> emptyTimes, fullTimes;
                bool failed = false;
                // Interleaved, each folder to "Docs" and back to "docs", so that both meet the same machine.
                for (int r = 0; r < repeat && !failed; ++r) {
                    for (const auto& [parent, times] : {std::make_pair(empty, &emptyTimes), std::make_pair(full, &fullTimes)}) {
                        for (const auto& [from, to] : {std::make_pair("docs", "Docs"), std::make_pair("Docs", "docs")}) {
                            const double s = timedRename(parent, from, to);
                            if (s < 0) {
                                std::fprintf(stderr, "*** the rename of %s/%s to %s failed\n", parent.c_str(), from, to);
                                failed = true;
                                break;
                            }
                            times->push_back(s);
                        }
                        if (failed) break;
                    }
                }
                if (!failed && std::make_pair(files(empty + "/docs"), files(full + "/docs")) != before) {
                    std::fprintf(stderr, "*** the folders do not hold what they held before the renames\n");
                    failed = true;
                }
                if (!failed) {
                    const Figures e = figures(emptyTimes), f = figures(fullTimes);
                    const double bound = 2 * e.median + 0.5;
                    std::printf("case rename of a folder on a FAT stick through FUSE, %zu renames each\n", emptyTimes.size());
                    std::printf("%-24s %10s %10s %10s\n", "folder", "median s", "min s", "max s");
                    std::printf("%-24s %10.3f %10.3f %10.3f\n", (std::to_string(count) + " empty files").c_str(), e.median,
                                e.min, e.max);
                    std::printf("%-24s %10.3f %10.3f %10.3f\n",
                                (std::to_string(count) + " files of " + std::to_string(mib) + " MiB").c_str(), f.median,
                                f.min, f.max);
                    std::printf("bound (2 x empty + 0.5 s) %9.3f: %s\n", bound, f.median <= bound ? "within" : "OVER");
                    status = f.median <= bound ? 0 : 1;
                }
            }
        }
    }
    if (!keep) run({"/bin/rm", "-rf", "--one-file-system", work});
    return status;
}
