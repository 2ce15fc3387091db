#pragma once

// A FAT image mounted through FUSE while the object lives, as a USB stick: it keeps no owners,
// modes or access lists, dates to two seconds, and is blind to letter case. Needs root, the FUSE
// device and the fusefat and dosfstools programs; Missing() says which is lacking.
//
// VELUTRA_TEST_STICK_CPU=F (a fraction of a core) holds each stick's FUSE server to that share of
// a processor through a CPU cgroup of its own, as slow as a stick is on a slow machine: at 0.1,
// fusefat writes 400 small files into a folder at 2 to 4 a second. A test must pass at that speed too.

#include "common/TestSupport.h"
#include "core/Shell.h"

#include <dirent.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

class FatImage {
public:
    // The image is folder/fat.img, mounted at folder/<name>; `options` are more FUSE mount options
    // ("allow_other" lets other users in, as a stick an administrator mounted). The mount folder's
    // name is the stick's name: by default one no other test's stick bears, so that test programs
    // running side by side never find each other's folders by name.
    explicit FatImage(const std::string& folder, const std::string& options = "", const std::string& name = "")
        : folder_(folder), options_(options), mount_(folder + "/" + (name.empty() ? UniqueName() : name)) {
        if (!Missing().empty()) return;
        const std::string image = folder + "/fat.img";
        ::mkdir(mount_.c_str(), 0755);
        writeFile(image, "");
        if (::truncate(image.c_str(), 64 << 20) != 0 ||
            Run("/usr/sbin/mkfs.vfat", {"-F", "32", QString::fromStdString(image)}) != 0)
            return;
        Plug();
    }
    // Whatever happened, the image is let go before its folder is removed.
    ~FatImage() {
        Unplug();
        if (!cgroup_.empty()) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (::rmdir(cgroup_.c_str()) != 0 && errno == EBUSY && std::chrono::steady_clock::now() < end)
                ::usleep(10000);
        }
    }
    FatImage(const FatImage&) = delete;
    FatImage& operator=(const FatImage&) = delete;

    // The stick pulled out: its mount folder stays, empty, as automounters leave it.
    // A folder the program still holds open for a moment after a run (its folders are synced on a
    // thread of their own) makes the stick busy: pulled out again until it lets go, as a user retries.
    // Lazily, as `umount -l` does, an eject of a busy stick: the mount leaves the mount table at
    // once, and what still has it open goes on reading and writing it until it lets go (Held()).
    bool Unplug(bool lazy = false) {
        if (lazy) {
            if (mounted_ && ::umount2(mount_.c_str(), MNT_DETACH) == 0) mounted_ = false;
        } else {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (mounted_ && InMountTable(mount_) && Run("/usr/bin/fusermount", {"-u", QString::fromStdString(mount_)}) != 0 &&
                   std::chrono::steady_clock::now() < end) {
            }
            if (mounted_ && !InMountTable(mount_)) mounted_ = false;
        }
        usable_ = false;
        Reap();
        return !mounted_;
    }
    // Whether a process still serves the image: after a lazy unplug, until the last user of the
    // mount has let it go. The stick is plugged in again only once it no longer is.
    bool Held() const { return Server() != 0; }
    // The stick pulled out while mounted: the program serving it ends at once, and its mount stays
    // in the mount table, every access to it failing, until it is unplugged.
    bool Pull() {
        const pid_t server = Server();
        return server != 0 && ::kill(server, SIGKILL) == 0;
    }
    // The stick plugged in again at the same place. Its server is a child of this process that the
    // kernel ends with it: a test that dies, or leaves a stick behind in a mount namespace of its own
    // that only the server keeps alive, leaves no server running.
    bool Plug() {
        if (mounted_) return usable_;
        const std::string options = "rw+" + (options_.empty() ? "" : "," + options_);
        const std::string image = folder_ + "/fat.img";
        const pid_t child = ::fork();
        if (child == 0) {
            ::execl("/usr/bin/setpriv", "setpriv", "--pdeathsig", "KILL", "--", "/usr/bin/fusefat", "-f", "-o",
                    options.c_str(), image.c_str(), mount_.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int status = 0;
        while (child > 0 && !IsMountPoint(mount_) && std::chrono::steady_clock::now() < end &&
               ::waitpid(child, &status, WNOHANG) == 0)
            ::usleep(2000);
        mounted_ = child > 0 && IsMountPoint(mount_);
        if (child > 0 && !mounted_) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }
        if (mounted_) servers_.push_back(child);
        struct stat in, out;
        usable_ = mounted_ && ::stat(mount_.c_str(), &in) == 0 && ::stat(folder_.c_str(), &out) == 0 && in.st_dev != out.st_dev;
        if (usable_ && !Slow()) {
            std::fprintf(stderr, "FatImage: VELUTRA_TEST_STICK_CPU is set but the stick's server could not be slowed\n");
            usable_ = false;
        }
        return usable_;
    }

    // Why no image can be mounted here ("" when it can be tried).
    static std::string Missing() {
        if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0 || ::access("/usr/bin/fusefat", X_OK) != 0 ||
            ::access("/usr/sbin/mkfs.vfat", X_OK) != 0 || ::access("/usr/bin/setpriv", X_OK) != 0)
            return "needs root, /dev/fuse, fusefat, mkfs.vfat and setpriv (packages fusefat, dosfstools, util-linux)";
        return {};
    }
    bool Mounted() const { return usable_; }
    const std::string& Folder() const { return mount_; }

    // Whether something is mounted at that folder, as the mount table says: a stick whose server is
    // gone no longer answers stat() once the kernel's cached look at it has expired, but stays mounted.
    static bool InMountTable(const std::string& folder) {
        std::istringstream table(readFile("/proc/self/mountinfo"));
        std::string line;
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string id, parent, device, root, point;
            if (fields >> id >> parent >> device >> root >> point && point == folder) return true;
        }
        return false;
    }
    static bool IsMountPoint(const std::string& folder) {
        struct stat in, out;
        return ::stat(folder.c_str(), &in) == 0 && ::stat((folder + "/..").c_str(), &out) == 0 && in.st_dev != out.st_dev;
    }

    // The process that serves an image (0: none).
    static pid_t ServerOf(const std::string& image) {
        DIR* proc = ::opendir("/proc");
        if (!proc) return 0;
        pid_t server = 0;
        while (dirent* e = ::readdir(proc)) {
            if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
            std::string args = readFile(std::string("/proc/") + e->d_name + "/cmdline");
            for (char& c : args)
                if (c == '\0') c = ' ';
            if (args.find("fusefat") != std::string::npos && args.find(image) != std::string::npos)
                server = pid_t(std::stol(e->d_name));
        }
        ::closedir(proc);
        return server;
    }

    static int Run(const QString& program, const QStringList& args) {
        Shell shell;
        shell.SetExecuteMode(Shell::ExecuteModes::Synchronous);
        shell.Execute(program, args);
        return shell.ExitCode();
    }

private:
    // Puts the server in a CPU cgroup of its own, held to the share VELUTRA_TEST_STICK_CPU asks
    // (cgroup v1's cpu controller, else v2's). True when no share is asked.
    bool Slow() {
        const char* share = std::getenv("VELUTRA_TEST_STICK_CPU");
        if (!share || !*share) return true;
        const double fraction = std::atof(share);
        const pid_t server = Server();
        if (fraction <= 0 || fraction > 64 || server == 0) return false;
        const long period = 100000, quota = std::max(1000L, long(fraction * period));
        if (cgroup_.empty()) {
            static int count = 0;
            const std::string name = "/velutra-stick-" + std::to_string(::getpid()) + "-" + std::to_string(++count);
            const std::string v1 = CpuHierarchy();
            SweepCgroups(v1.empty() ? "/sys/fs/cgroup" : v1);
            if (!v1.empty()) {
                cgroup_ = v1 + name;
                if (::mkdir(cgroup_.c_str(), 0755) != 0 && errno != EEXIST) return false;
                if (!Write(cgroup_ + "/cpu.cfs_period_us", std::to_string(period)) ||
                    !Write(cgroup_ + "/cpu.cfs_quota_us", std::to_string(quota)))
                    return false;
            } else {
                Write("/sys/fs/cgroup/cgroup.subtree_control", "+cpu");
                cgroup_ = "/sys/fs/cgroup" + name;
                if (::mkdir(cgroup_.c_str(), 0755) != 0 && errno != EEXIST) return false;
                if (!Write(cgroup_ + "/cpu.max", std::to_string(quota) + " " + std::to_string(period))) return false;
            }
        }
        return Write(cgroup_ + "/cgroup.procs", std::to_string(server));
    }
    // A stick whose server outlived its test (a lazy unplug, a killed test) leaves its cgroup
    // behind: those of test programs that have ended go once empty.
    static void SweepCgroups(const std::string& parent) {
        DIR* dir = ::opendir(parent.c_str());
        if (!dir) return;
        const std::string prefix = "velutra-stick-";
        while (dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name.compare(0, prefix.size(), prefix) != 0) continue;
            const long owner = std::atol(name.c_str() + prefix.size());
            if (owner > 0 && ::kill(pid_t(owner), 0) != 0 && errno == ESRCH) ::rmdir((parent + "/" + name).c_str());
        }
        ::closedir(dir);
    }
    // Where cgroup v1's cpu controller is mounted ("" when it is not).
    static std::string CpuHierarchy() {
        std::istringstream table(readFile("/proc/self/mountinfo"));
        for (std::string line; std::getline(table, line);) {
            const auto dash = line.find(" - cgroup ");
            if (dash == std::string::npos) continue;
            std::istringstream fields(line.substr(0, dash));
            std::string field, mountPoint;
            for (int i = 0; i < 5 && fields >> field; ++i) mountPoint = field;
            std::istringstream options(line.substr(line.rfind(' ') + 1));
            for (std::string option; std::getline(options, option, ',');)
                if (option == "cpu") return mountPoint;
        }
        return {};
    }
    static bool Write(const std::string& file, const std::string& text) {
        std::ofstream out(file);
        out << text;
        out.flush();
        return bool(out);
    }

    pid_t Server() const { return ServerOf(folder_ + "/fat.img"); }

    // Servers that have ended once their stick was let go, so none lingers as a zombie.
    void Reap() {
        std::erase_if(servers_, [](pid_t pid) {
            int status = 0;
            return ::waitpid(pid, &status, WNOHANG) != 0;
        });
    }

    static std::string UniqueName() {
        static int count = 0;
        return "fat-" + std::to_string(::getpid()) + "-" + std::to_string(++count);
    }

    std::string folder_, options_;
    std::string mount_;
    std::string cgroup_;  // the server's CPU cgroup when it is slowed
    std::vector<pid_t> servers_;  // the servers this object started, not yet reaped
    bool mounted_ = false;
    bool usable_ = false;
};

}  // namespace testsupport
