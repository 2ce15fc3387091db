#pragma once

// A FAT image mounted through FUSE while the object lives, as a USB stick: it keeps no owners,
// modes or access lists, dates to two seconds, and is blind to letter case. Needs root, the FUSE
// device and the fusefat and dosfstools programs; Missing() says which is lacking.

#include "common/TestSupport.h"
#include "core/Shell.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace testsupport {

class FatImage {
public:
    // The image is folder/fat.img, mounted at folder/mnt; `options` are fusefat's mount options
    // beyond "rw+" (e.g. "uid=N,umask=022": every item shows as N's, with mode 0755).
    explicit FatImage(const std::string& folder, const std::string& options = "") : mount_(folder + "/mnt") {
        if (!Missing().empty()) return;
        const std::string image = folder + "/fat.img";
        ::mkdir(mount_.c_str(), 0755);
        writeFile(image, "");
        if (::truncate(image.c_str(), 64 << 20) != 0 ||
            Run("/usr/sbin/mkfs.vfat", {"-F", "32", QString::fromStdString(image)}) != 0)
            return;
        const QString all = options.empty() ? QStringLiteral("rw+") : QStringLiteral("rw+,") + QString::fromStdString(options);
        mounted_ = Run("/usr/bin/fusefat", {"-o", all, QString::fromStdString(image), QString::fromStdString(mount_)}) == 0;
        struct stat in, out;
        usable_ = mounted_ && ::stat(mount_.c_str(), &in) == 0 && ::stat(folder.c_str(), &out) == 0 && in.st_dev != out.st_dev;
    }
    // Whatever happened, the image is let go before its folder is removed.
    ~FatImage() {
        if (mounted_) Run("/usr/bin/fusermount", {"-u", QString::fromStdString(mount_)});
    }
    FatImage(const FatImage&) = delete;
    FatImage& operator=(const FatImage&) = delete;

    // Why no image can be mounted here ("" when it can be tried).
    static std::string Missing() {
        if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0 || ::access("/usr/bin/fusefat", X_OK) != 0 ||
            ::access("/usr/sbin/mkfs.vfat", X_OK) != 0)
            return "needs root, /dev/fuse, fusefat and mkfs.vfat (packages fusefat, dosfstools)";
        return {};
    }
    bool Mounted() const { return usable_; }
    const std::string& Folder() const { return mount_; }

    static int Run(const QString& program, const QStringList& args) {
        Shell shell;
        shell.SetExecuteMode(Shell::ExecuteModes::Synchronous);
        shell.Execute(program, args);
        return shell.ExitCode();
    }

private:
    std::string mount_;
    bool mounted_ = false;
    bool usable_ = false;
};

}  // namespace testsupport
