/*
 * Gives tests a disposable folder, small file helpers, a way to make permission checks bite when
 * run as root, and a wait that keeps the event loop turning. Paths are plain byte strings handed
 * to the system calls, so a test sees names as the disk holds them. Reading a missing file or
 * folder gives an empty result, while TempDir and writeFile throw.
 */
#include "common/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

// Under LeakSanitizer: fontconfig keeps its caches for the life of the process, which is no leak of ours.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace testsupport {

QString sourceResources() {
    return QFileInfo(QString::fromUtf8(__FILE__)).absolutePath() + QStringLiteral("/../../resources");
}


TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // mkdtemp overwrites the X's in place, so tmpl holds the folder's real name afterwards. An
    // empty TMPDIR counts as unset.
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/velutra-test-XXXXXX";
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    // Tests may leave read-only folders behind: open them up before removing.
    nftw(path_.c_str(), [](const char* p, const struct stat* sb, int type, struct FTW*) {
        if (type == FTW_D || type == FTW_DNR) chmod(p, (sb->st_mode & 07777) | S_IRWXU);
        return 0;
    }, 64, FTW_PHYS);
    nftw(path_.c_str(), [](const char* p, const struct stat*, int type, struct FTW*) {
        // FTW_DEPTH reports a folder as FTW_DP after its contents, so rmdir finds it empty.
        if (type == FTW_DP) rmdir(p); else unlink(p);
        return 0;
    }, 64, FTW_PHYS | FTW_DEPTH);
}

void writeFile(const std::string& path, const std::string& content) {
    // Starts past the leading slash: /a/b/c makes /a, then /a/b. mkdir fails on a folder that
    // exists already, which is ignored.
    for (size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1))
        mkdir(path.substr(0, pos).c_str(), 0755);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out << content;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool onDisk(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

std::set<std::string> rawNames(const std::string& dir) {
    std::set<std::string> out;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return out;
    while (dirent* e = ::readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.insert(e->d_name);
    ::closedir(d);
    return out;
}

namespace {
constexpr uid_t kNobody = 65534;

void chownTree(const std::string& p) {
    ::lchown(p.c_str(), kNobody, kNobody);
    struct stat st;
    if (::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        for (const auto& n : rawNames(p)) chownTree(p + "/" + n);
}
}  // namespace

// The tree changes hands while the thread still acts as root. The chmod then runs as the new
// owner, so under root `locked` has to belong to the tree.
Unprivileged::Unprivileged(const std::string& tree, const std::string& locked) : locked_(locked), oldMode_(0755) {
    struct stat st;
    if (::lstat(locked_.c_str(), &st) == 0) oldMode_ = st.st_mode & 07777;
    if (::geteuid() == 0) {
        chownTree(tree);
        ::setfsgid(kNobody);
        ::setfsuid(kNobody);
    }
    ::chmod(locked_.c_str(), 0);
}

Unprivileged::~Unprivileged() {
    // setfsuid leaves the effective id alone, so this still tells a root run.
    if (::geteuid() == 0) {
        ::setfsuid(0);
        ::setfsgid(0);
    }
    ::chmod(locked_.c_str(), oldMode_);
}

bool waitFor(const std::function<bool()>& pred, std::chrono::milliseconds deadline) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        // One last look, since the condition may have come true after the check above.
        if (t.elapsed() > deadline.count()) return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

}  // namespace testsupport
