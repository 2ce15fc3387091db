#pragma once

// An ext2 image (or ext4, which can be frozen) mounted on a loop device while the object lives, as
// a disk of its own: it has a UUID of its own (as mkfs makes one), which its file system's id
// derives from. Needs root and a loop device; Missing() says which is lacking.

#include "common/FatImage.h"
#include "common/TestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace testsupport {

class LoopImage {
public:
    // The image is folder/disk.img, mounted at folder/name.
    LoopImage(const std::string& folder, const std::string& name, const QString& mkfs = QStringLiteral("/sbin/mkfs.ext2"))
        : image_(folder + "/disk.img"), mount_(folder + "/" + name) {
        if (!Missing().empty()) return;
        ::mkdir(folder.c_str(), 0755);
        ::mkdir(mount_.c_str(), 0755);
        writeFile(image_, "");
        if (::truncate(image_.c_str(), 8 << 20) != 0 ||
            FatImage::Run(mkfs, {QStringLiteral("-q"), QString::fromStdString(image_)}) != 0)
            return;
        Plug();
    }
    ~LoopImage() { Unplug(); }
    LoopImage(const LoopImage&) = delete;
    LoopImage& operator=(const LoopImage&) = delete;

    // The disk taken away: its mount folder stays, empty.
    // Retried while the disk is busy, as FatImage::Unplug.
    bool Unplug() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (mounted_ && FatImage::IsMountPoint(mount_) &&
               FatImage::Run(QStringLiteral("/bin/umount"), {QString::fromStdString(mount_)}) != 0 &&
               std::chrono::steady_clock::now() < end) {
        }
        if (mounted_ && !FatImage::IsMountPoint(mount_)) mounted_ = false;
        return !mounted_;
    }
    bool Plug() {
        if (!mounted_)
            mounted_ = FatImage::Run(QStringLiteral("/bin/mount"), {QStringLiteral("-o"), QStringLiteral("loop"),
                                                                   QString::fromStdString(image_),
                                                                   QString::fromStdString(mount_)}) == 0;
        return mounted_;
    }

    static std::string Missing() {
        if (::geteuid() != 0 || ::access("/dev/loop-control", R_OK | W_OK) != 0 || ::access("/sbin/mkfs.ext2", X_OK) != 0)
            return "needs root, loop devices and mkfs.ext2 (package e2fsprogs)";
        return {};
    }
    bool Mounted() const { return mounted_; }
    const std::string& Folder() const { return mount_; }

private:
    std::string image_, mount_;
    bool mounted_ = false;
};

}  // namespace testsupport
