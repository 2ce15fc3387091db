#pragma once

// A copy command held where a test asks, for the tests of a run that copies with "cp -a".

#include "common/TestSupport.h"
#include "config/WinMain.h"
#include "fileops/CopyState.h"
#include "system/CopyHelper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

namespace testsupport {

// The copy command of "cp -a" copies, in a folder of the test's: it runs cp, held where the test
// asks, once: before it copies (a file "hold-before" there) or once it has copied and before it ends
// ("hold-after"), until the test lets it go (Go). The window's own copy command is put back as the
// object goes.
class HeldCopyCommand {
public:
    explicit HeldCopyCommand(const std::string& folder) : folder_(folder) {
        for (const char* fifo : {"/before", "/after"}) ::mkfifo((folder + fifo).c_str(), 0600);
        const std::string program = folder + "/cp";
        testsupport::writeFile(program, "#!/bin/sh\n"
                                        "d='" + folder + "'\n"
                                        "if [ -e \"$d/hold-before\" ]; then rm \"$d/hold-before\"; read go < \"$d/before\"; fi\n"
                                        "/bin/cp \"$@\"; code=$?\n"
                                        "if [ -e \"$d/hold-after\" ]; then rm \"$d/hold-after\"; : > \"$d/copied\"; read go < \"$d/after\"; fi\n"
                                        "exit $code\n");
        ::chmod(program.c_str(), 0755);
        EnsureCopyMembers(*WinMain());
        TheCopyState().shellHelper = std::make_unique<CopyHelper>(*WinMain()->ShellCopy, QString::fromStdString(program));
    }
    ~HeldCopyCommand() { TheCopyState().shellHelper = std::make_unique<CopyHelper>(*WinMain()->ShellCopy); }
    HeldCopyCommand(const HeldCopyCommand&) = delete;
    HeldCopyCommand& operator=(const HeldCopyCommand&) = delete;

    void Hold(bool beforeCopying) { testsupport::writeFile(folder_ + (beforeCopying ? "/hold-before" : "/hold-after"), ""); }
    // Whether the command has come to its hold: before copying, or with its copy written.
    bool Held(bool beforeCopying) const {
        struct stat st;
        return beforeCopying ? ::stat((folder_ + "/hold-before").c_str(), &st) != 0
                             : ::stat((folder_ + "/copied").c_str(), &st) == 0;
    }
    // Lets the held command go on (it opens its pipe at once, or is about to).
    void Go(bool beforeCopying) {
        const int fd = ::open((folder_ + (beforeCopying ? "/before" : "/after")).c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return;
        (void)!::write(fd, "\n", 1);
        ::close(fd);
    }

private:
    std::string folder_;
};

}  // namespace testsupport
