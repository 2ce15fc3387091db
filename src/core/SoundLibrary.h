#pragma once

#include <canberra.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

// libcanberra, loaded only once sounds are wanted and opened on a thread of its own: the
// program's start never loads it, and the first sound finds the sound server already joined.
// Without the library, one of its functions or an audio driver, there is simply no context.
class SoundLibrary {
public:
    // The functions the sounds use, resolved from the loaded library.
    struct Api {
        decltype(&ca_context_create) context_create = nullptr;
        decltype(&ca_context_destroy) context_destroy = nullptr;
        decltype(&ca_context_change_props) context_change_props = nullptr;
        decltype(&ca_context_open) context_open = nullptr;
        decltype(&ca_context_cancel) context_cancel = nullptr;
        decltype(&ca_context_play) context_play = nullptr;
        decltype(&ca_context_play_full) context_play_full = nullptr;
        decltype(&ca_proplist_create) proplist_create = nullptr;
        decltype(&ca_proplist_destroy) proplist_destroy = nullptr;
        decltype(&ca_proplist_sets) proplist_sets = nullptr;
        decltype(&ca_proplist_setf) proplist_setf = nullptr;
        decltype(&ca_strerror) strerror = nullptr;
    };

    // soname: the library to load, found the way the dynamic linker finds it.
    explicit SoundLibrary(std::string soname = "libcanberra.so.0");
    // Waits for an opening under way, then closes the context, so nothing of the library is
    // left running. The library itself stays loaded: its own threads and exit handlers may
    // still refer to it.
    ~SoundLibrary();
    SoundLibrary(const SoundLibrary&) = delete;
    SoundLibrary& operator=(const SoundLibrary&) = delete;

    // Starts loading and opening in the background, once; any thread, returns at once.
    void Prepare();
    // The open context, waiting for the opening when it is still under way (starting it if
    // need be); nullptr when no sound can be played. Once open, this costs a lock.
    ca_context* Context();
    // The open context without waiting: nullptr while nothing is open yet.
    ca_context* ContextIfOpen();
    // The resolved functions; usable once Context() gave a context.
    const Api& Functions() const { return api_; }

private:
    enum class State { Idle, Opening, Done };
    // On the opening thread: load, resolve, create and open.
    void Open();

    const std::string soname_;
    std::mutex mutex_;
    std::condition_variable done_;
    State state_ = State::Idle;
    std::thread opener_;
    Api api_;
    ca_context* context_ = nullptr;
};
