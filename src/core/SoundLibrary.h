#pragma once

#include <canberra.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>
#include <thread>

// libcanberra, loaded only once sounds are wanted and opened on a thread of its own: the
// program's start never loads it, and the first sound finds the sound server already joined.
// Without the library, one of its functions or an audio driver, there is simply no context.
//
// After the opening, that thread stays as the sound thread: the calls into libcanberra are
// queued to it and made there one at a time, in the order they were queued, because a play
// opens the audio driver before it returns and no caller should wait for that.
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
    };

    // Work for the sound thread: the open context (nullptr when no sound can be played) and
    // the library's functions.
    using Task = std::function<void(ca_context*, const Api&)>;

    // soname: the library to load, found the way the dynamic linker finds it.
    explicit SoundLibrary(std::string soname = "libcanberra.so.0");
    // Waits for an opening under way and for the task being run, drops the tasks still queued,
    // then closes the context, so nothing of the library is left running. The library and the
    // audio driver it opened stay loaded: their own threads and exit handlers may still be in
    // their code.
    ~SoundLibrary();
    SoundLibrary(const SoundLibrary&) = delete;
    SoundLibrary& operator=(const SoundLibrary&) = delete;

    // Starts loading and opening in the background, once; any thread, returns at once.
    void Prepare();
    // Queues a task for the sound thread (preparing the library if need be) and returns at
    // once, any thread. False when the library is closing: the task is dropped.
    bool Post(Task task);
    // Runs a task on the sound thread after every task queued before it and returns once it
    // has run. False when it could not run (the library is closing). Never from a task.
    bool Call(Task task);

    // The paths of the audio driver modules loaded in this process (libcanberra's "libcanberra-*").
    static std::vector<std::string> DriverModules();

private:
    enum class State { Idle, Opening, Done };
    // The sound thread: opens, then serves the queue until closing.
    void Serve();
    // Load, resolve, create and open.
    void Open();

    const std::string soname_;
    std::mutex mutex_;
    std::condition_variable done_;
    std::condition_variable queued_;
    State state_ = State::Idle;
    bool closing_ = false;
    // No thread could be started: tasks run on their caller.
    bool inline_ = false;
    std::deque<Task> queue_;
    std::thread thread_;
    Api api_;
    ca_context* context_ = nullptr;
};
