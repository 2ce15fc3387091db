#pragma once

#include "core/FolderItem.h"
#include "core/RenameNoReplace.h"
#include "core/TemporaryName.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

#include <fcntl.h>
#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

// A process of this machine that has ended.
inline pid_t deadPid() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// A temporary name (by default of a copy) as a process of this machine that has since ended made it.
inline std::string leftoverName(const std::string& made = TemporaryName::Make().toStdString()) {
    const std::size_t idStart = made.find('~', 2) + 1 + 17;  // after the marker and "<machine><boot>-"
    const std::size_t idEnd = made.find('-', idStart);
    return made.substr(0, idStart) + std::to_string(deadPid()) + made.substr(idEnd);
}

// The same name as another process of this machine made it that still runs (this one's parent).
inline std::string liveName(const std::string& made = TemporaryName::Make().toStdString()) {
    const std::size_t idStart = made.find('~', 2) + 1 + 17;
    const std::size_t startEnd = made.find('-', made.find('-', idStart) + 1);
    std::ifstream in("/proc/" + std::to_string(::getppid()) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string start;
    for (int i = 0; i < 20; ++i) fields >> start;  // the start time, field 22 of the whole line
    return made.substr(0, idStart) + std::to_string(::getppid()) + '-' + start + made.substr(startEnd);
}

// The same name as another machine made it.
inline std::string elsewhereName(std::string made) {
    const std::size_t at = made.find('~', 2) + 1;
    made[at] = made[at] == 'a' ? 'b' : 'a';
    return made;
}

// A move record in the form the program writes, of these steps, checked with `key`, holding these
// items (each its fields: path, mode, size, then the seconds and nanoseconds of both dates). In the
// form an earlier version wrote ("velutra move 3"), each item's last field is a digest of its contents.
inline std::string recordText(const std::vector<std::pair<std::string, std::string>>& steps, const std::string& key,
                              const std::vector<std::vector<std::string>>& items = {},
                              const std::string& form = "velutra move 2") {
    std::string body = form + '\0' + std::to_string(steps.size()) + '\0';
    for (const auto& [from, to] : steps) body += from + '\0' + to + '\0';
    body += std::to_string(items.size()) + '\0';
    for (const std::vector<std::string>& fields : items)
        for (const std::string& field : fields) body += field + '\0';
    const QByteArray check = QMessageAuthenticationCode::hash(QByteArray::fromStdString(body),
                                                              QByteArray::fromStdString(key), QCryptographicHash::Sha256)
                                 .toHex();
    return body + "check:" + check.toStdString() + "\n";
}

// Runs `body` in a forked child that dies by `signal` (its default action) right after the k-th
// change a recorded move makes on disk: 1 when it died so, 0 when `body` ended first, -1 otherwise.
inline int DiesAtMoveStep(int k, int signal, const std::function<void()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A kill, not a quit: the program's own handler would stop the run at its next item.
        ::signal(signal, SIG_DFL);
        std::atomic<int> steps{0};
        SetMoveStepForTests([&steps, k, signal] {
            if (++steps == k) ::raise(signal);
        });
        body();
        ::_exit(0);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    if (WIFSIGNALED(status) && WTERMSIG(status) == signal) return 1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -1;
}

// Every item below a folder, marked ones included, by path: a file's content, "/" for a folder.
inline std::map<std::string, std::string> EveryItem(const std::string& top, const std::string& rel = "") {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto it = fs::directory_iterator(top + rel, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string path = rel + "/" + it->path().filename().string();
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            out[path] = "/";
            out.merge(EveryItem(top, path));
        } else {
            std::ifstream in(top + path, std::ios::binary);
            out[path] = std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    return out;
}

// The contents of the files below a folder, however they are placed, but records of moves cut short.
inline std::multiset<std::string> FileContents(const std::string& top) {
    std::multiset<std::string> out;
    for (const auto& [path, content] : EveryItem(top))
        if (content != "/" && TemporaryName::Judge(path.substr(path.rfind('/') + 1).c_str()) != TemporaryName::Kind::Interrupted)
            out.insert(content);
    return out;
}

// While it lives, renames meet a file system that refuses the no-replace flag and/or hard links.
struct RenameRefusals {
    RenameRefusals(bool flag, bool links) { SetRenameRefusalsForTests(flag, links); }
    ~RenameRefusals() { SetRenameRefusalsForTests(false, false); }
    RenameRefusals(const RenameRefusals&) = delete;
    RenameRefusals& operator=(const RenameRefusals&) = delete;
};

// Removes everything `name` in `dir` holds, as FAT through FUSE does to a folder it renames.
inline void EmptyRenamedFolder(int dir, const char* name) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path base =
        dir == AT_FDCWD ? fs::current_path(ec) : fs::read_symlink("/proc/self/fd/" + std::to_string(dir), ec);
    std::vector<fs::path> items;
    for (auto it = fs::directory_iterator(base / name, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        items.push_back(it->path());
    for (const fs::path& item : items) fs::remove_all(item, ec);
}

// While it lives, a folder renamed as a whole loses everything it held; folders must then be
// renamed item by item.
struct FolderRenamesLoseContents {
    FolderRenamesLoseContents() { SetFolderRenameStepForTests(EmptyRenamedFolder); }
    ~FolderRenamesLoseContents() { SetFolderRenameStepForTests({}); }
    FolderRenamesLoseContents(const FolderRenamesLoseContents&) = delete;
    FolderRenamesLoseContents& operator=(const FolderRenamesLoseContents&) = delete;
};

// An account of this machine other than the test's.
constexpr uid_t kOtherAccount = 54322;

// Runs `body` in a forked child acting as another account (which needs root); what it returns
// (or what it threw) comes back, "" when the child could not become that account.
inline std::string AsOtherAccount(const std::function<std::string()>& body, uid_t account = kOtherAccount) {
    int fds[2];
    if (::pipe(fds) != 0) return std::string();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::string out;
        if (::setgroups(0, nullptr) == 0 && ::setresgid(account, account, account) == 0 &&
            ::setresuid(account, account, account) == 0) {
            try {
                out = body();
            } catch (const std::exception& e) {
                out = e.what();
            }
        }
        for (std::size_t done = 0; done < out.size();) {
            const ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0) break;
            done += std::size_t(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string out;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, std::size_t(n));
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    return out;
}

}  // namespace testsupport
