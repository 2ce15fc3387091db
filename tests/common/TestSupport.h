#pragma once

#include <QString>
#include <chrono>
#include <functional>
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

// Writes a file (creating parent folders) with the given content.
void writeFile(const std::string& path, const std::string& content);
std::string readFile(const std::string& path);

// Runs the event loop until pred() holds or the deadline passes; returns pred().
bool waitFor(const std::function<bool()>& pred, std::chrono::milliseconds deadline = std::chrono::seconds(10));

}  // namespace testsupport
