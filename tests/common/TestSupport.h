#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <set>
#include <string>

namespace testsupport {

// A fresh directory removed with everything in it when the object goes away.
// Removal never follows symbolic links.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    QString qpath() const { return QString::fromStdString(path_); }
    std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

private:
    std::string path_;
};

// The source tree's resources/ folder, laid out like the installed share/velutra.
QString sourceResources();

// Writes a file (creating parent folders) with the given content.
void writeFile(const std::string& path, const std::string& content);
std::string readFile(const std::string& path);

// True when something (even a dangling link) stands at the path.
bool onDisk(const std::string& path);
// Every name in a folder, hidden ones included, without "." and "..".
std::set<std::string> rawNames(const std::string& dir);

// Permission checks hold even for root: while this object lives, file access on the calling
// thread runs as "nobody" over the tree (handed to it), and `locked` is made inaccessible.
// The old mode of `locked` comes back afterwards.
class Unprivileged {
public:
    Unprivileged(const std::string& tree, const std::string& locked);
    ~Unprivileged();
    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;

private:
    std::string locked_;
    unsigned oldMode_;
};

// Runs the event loop until pred() holds or the deadline passes; returns pred().
bool waitFor(const std::function<bool()>& pred, std::chrono::milliseconds deadline = std::chrono::seconds(10));

}  // namespace testsupport
