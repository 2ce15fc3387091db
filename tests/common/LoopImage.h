#pragma once

// An ext2 image (or ext4, which can be frozen) mounted on a loop device while the object lives, as
// a disk of its own: it has a UUID of its own (as mkfs makes one), which its file system's id
// derives from. Needs root and a loop device; Missing() says which is lacking. A btrfs image gives
// each of its trees (subvolumes) a device number of its own, none of them the one the mount table
// names.

#include "common/FatImage.h"
#include "common/TestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace testsupport {

class LoopImage {
public:
    // The image is folder/disk.img, mounted at folder/name; `type` is "ext2", "ext4" or "btrfs".
    LoopImage(const std::string& folder, const std::string& name, const std::string& type = "ext2")
        : image_(folder + "/disk.img"), mount_(folder + "/" + name) {
        if (!Missing(type).empty()) return;
        ::mkdir(folder.c_str(), 0755);
        ::mkdir(mount_.c_str(), 0755);
        writeFile(image_, "");
        // btrfs takes no less than 114 MiB; the image is sparse.
        if (::truncate(image_.c_str(), type == "btrfs" ? 128 << 20 : 8 << 20) != 0 ||
            FatImage::Run(QString::fromStdString("/sbin/mkfs." + type), {QStringLiteral("-q"), QString::fromStdString(image_)}) != 0)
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

    static std::string Missing(const std::string& type = "ext2") {
        if (::geteuid() != 0 || ::access("/dev/loop-control", R_OK | W_OK) != 0 ||
            ::access(("/sbin/mkfs." + type).c_str(), X_OK) != 0)
            return "needs root, loop devices and mkfs." + type + " (package " +
                   (type == "btrfs" ? "btrfs-progs" : "e2fsprogs") + ")";
        if (type == "btrfs" && readFile("/proc/filesystems").find("\tbtrfs\n") == std::string::npos)
            return "needs a kernel that mounts btrfs";
        return {};
    }
    bool Mounted() const { return mounted_; }
    const std::string& Folder() const { return mount_; }

private:
    std::string image_, mount_;
    bool mounted_ = false;
};

}  // namespace testsupport
