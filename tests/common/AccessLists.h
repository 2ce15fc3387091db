#pragma once

// Access lists as tests make them: the raw bytes the kernel keeps (no setfacl needed), and a
// file system that keeps modes but refuses lists.

#include "common/TestSupport.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>

namespace testsupport {

struct AclEntry {
    std::uint16_t tag, perm;
    std::uint32_t id = 0xFFFFFFFFu;
};
enum : std::uint16_t { kAclUserObj = 1, kAclUser = 2, kAclGroupObj = 4, kAclGroup = 8, kAclMask = 0x10, kAclOther = 0x20 };

// Version 2, then each entry as tag, permissions and id, little-endian.
inline std::string aclBytes(std::initializer_list<AclEntry> entries) {
    std::string out;
    const auto put = [&out](std::uint32_t v, int size) {
        for (int i = 0; i < size; ++i) out += char((v >> (8 * i)) & 0xFF);
    };
    put(2, 4);
    for (const AclEntry& e : entries) {
        put(e.tag, 2);
        put(e.perm, 2);
        put(e.id, 4);
    }
    return out;
}

// user::rw- user:1234:r-- group::--- mask::r-- other::---, which ls shows as -rw-r-----+: the
// group bits say the group reads, yet only user 1234 does.
inline std::string oneReaderList() {
    return aclBytes({{kAclUserObj, 6}, {kAclUser, 4, 1234}, {kAclGroupObj, 0}, {kAclMask, 4}, {kAclOther, 0}});
}
// The same for a folder: user 1234 lists and enters it (drwxr-x---+).
inline std::string oneVisitorList() {
    return aclBytes({{kAclUserObj, 7}, {kAclUser, 5, 1234}, {kAclGroupObj, 0}, {kAclMask, 5}, {kAclOther, 0}});
}

// The list name of the item at path (never followed if it is a link), "" when it has none.
inline std::string xattrOf(const std::string& path, const char* name) {
    char buf[1024];
    const ssize_t n = ::lgetxattr(path.c_str(), name, buf, sizeof buf);
    return n < 0 ? std::string() : std::string(buf, size_t(n));
}
inline bool setXattr(const std::string& path, const char* name, const std::string& value) {
    return ::lsetxattr(path.c_str(), name, value.data(), value.size(), 0) == 0;
}

// In folder src: f and D/in (0640) readable by user 1234 alone, D (0750) entered by user 1234
// alone and handing oneReaderList down. False where the file system keeps no lists.
inline bool makeListedTree(const std::string& src) {
    ::mkdir(src.c_str(), 0755);
    ::mkdir((src + "/D").c_str(), 0750);
    bool listed = setXattr(src + "/D", "system.posix_acl_access", oneVisitorList()) &&
                  setXattr(src + "/D", "system.posix_acl_default", oneReaderList());
    for (const char* file : {"/f", "/D/in"}) {
        writeFile(src + file, "secret");
        ::chmod((src + file).c_str(), 0640);
        listed = listed && setXattr(src + file, "system.posix_acl_access", oneReaderList());
    }
    return listed;
}

// The mode of each item of makeListedTree copied into folder, "+" after it when it carries an
// access list: "f 0640+ D 0750+ D/in 0640+" where the lists were kept.
inline std::string modesAndLists(const std::string& folder) {
    std::string out;
    for (const char* item : {"f", "D", "D/in"}) {
        struct stat st {};
        const std::string path = folder + "/" + item;
        if (::lstat(path.c_str(), &st) != 0) return out + item + " missing";
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
        out += std::string(out.empty() ? "" : " ") + item + " " + mode +
               (xattrOf(path, "system.posix_acl_access").empty() ? "" : "+");
    }
    return out;
}

// A ramfs mounted at a folder while the object lives: it keeps modes and owners, and refuses
// access lists with EOPNOTSUPP. Mounting needs root.
class RamFs {
public:
    explicit RamFs(std::string folder)
        : folder_(std::move(folder)), mounted_(::mount("none", folder_.c_str(), "ramfs", 0, nullptr) == 0) {}
    ~RamFs() {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    RamFs(const RamFs&) = delete;
    RamFs& operator=(const RamFs&) = delete;
    bool mounted() const { return mounted_; }

private:
    std::string folder_;
    bool mounted_;
};

}  // namespace testsupport
