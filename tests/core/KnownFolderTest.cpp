/*
 * Checks that the data folders follow HOME and the XDG variables, with fallbacks for unset or
 * relative values. Env changes the real process environment, so its destructor undoes the changes
 * when the test ends.
 */
#include "core/KnownFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Sets environment variables for one test and puts the old values back.
class Env {
public:
    void Set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old ? std::string(old) : std::string(), old != nullptr});
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~Env() {
        // Newest first, so a name set twice ends at its first saved value: XDG_DATA_HOME goes back
        // to /data/home, then to its state before the test.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->had)
                ::setenv(it->name, it->value.c_str(), 1);
            else
                ::unsetenv(it->name);
        }
    }

private:
    struct Saved {
        // Only the pointer is kept, so the name must outlive Env; the test passes literals.
        const char* name;
        std::string value;
        bool had;
    };
    std::vector<Saved> saved_;
};

}  // namespace

TEST(KnownFolderTest, DataFoldersFollowTheXdgVariables) {
    Env env;
    env.Set("HOME", "/home/someone");
    env.Set("XDG_DATA_HOME", "/data/home");
    env.Set("XDG_DATA_DIRS", "relative/ignored:/usr/share/first:/usr/share/second");
    EXPECT_EQ(KnownFolder::ApplicationData().NativePath(), "/data/home");
    EXPECT_EQ(KnownFolder::Trash().NativePath(), "/data/home/Trash");
    EXPECT_EQ(KnownFolder::SharedApplicationData().NativePath(), "/usr/share/first");
    EXPECT_EQ(KnownFolder::Home().NativePath(), "/home/someone");

    // A relative value is treated like an unset one, which leaves the default under HOME.
    env.Set("XDG_DATA_HOME", "not/absolute");
    env.Set("XDG_DATA_DIRS", nullptr);
    EXPECT_EQ(KnownFolder::ApplicationData().NativePath(), "/home/someone/.local/share");
    EXPECT_EQ(KnownFolder::SharedApplicationData().NativePath(), "/usr/local/share");
    EXPECT_TRUE(KnownFolder::Preferences().IsNil());
    EXPECT_FALSE(KnownFolder::Documents().IsNil());
}
