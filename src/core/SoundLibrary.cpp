#include "core/SoundLibrary.h"

#include "core/ProcessorSpread.h"

#include <dlfcn.h>
#include <link.h>

#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace {

template <class F>
bool resolve(void* library, const char* name, F& function) {
    function = reinterpret_cast<F>(dlsym(library, name));
    return function != nullptr;
}

bool resolveAll(void* library, SoundLibrary::Api& a) {
    return resolve(library, "ca_context_create", a.context_create) &&
           resolve(library, "ca_context_destroy", a.context_destroy) &&
           resolve(library, "ca_context_change_props", a.context_change_props) &&
           resolve(library, "ca_context_open", a.context_open) &&
           resolve(library, "ca_context_cancel", a.context_cancel) &&
           resolve(library, "ca_context_play", a.context_play) &&
           resolve(library, "ca_context_play_full", a.context_play_full) &&
           resolve(library, "ca_proplist_create", a.proplist_create) &&
           resolve(library, "ca_proplist_destroy", a.proplist_destroy) &&
           resolve(library, "ca_proplist_sets", a.proplist_sets) &&
           resolve(library, "ca_proplist_setf", a.proplist_setf);
}

// libcanberra loads its audio driver as a module of its own when a context opens and unloads
// it when the context is destroyed. A driver's play threads are detached: the destroy waits
// until each has said it is done, but the thread may still be returning through the module's
// code when it is unmapped. Taking a reference of our own to every driver module loaded keeps
// that code in place for the life of the process.
void keepDriverModulesLoaded() {
    for (const std::string& module : SoundLibrary::DriverModules())
        dlopen(module.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace

std::vector<std::string> SoundLibrary::DriverModules() {
    std::vector<std::string> modules;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            const std::string_view path = info->dlpi_name ? info->dlpi_name : "";
            const std::size_t slash = path.rfind('/');
            const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
            if (name.starts_with("libcanberra-")) static_cast<std::vector<std::string>*>(data)->emplace_back(path);
            return 0;
        },
        &modules);
    return modules;
}

SoundLibrary::SoundLibrary(std::string soname) : soname_(std::move(soname)) {}

SoundLibrary::~SoundLibrary() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    queued_.notify_all();
    if (thread_.joinable()) thread_.join();
    // Plays still queued at exit are dropped: nobody is left to hear them.
    queue_.clear();
    if (context_) api_.context_destroy(context_);
}

void SoundLibrary::Prepare() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (state_ != State::Idle) return;
    state_ = State::Opening;
    try {
        thread_ = ProcessorSpread::SpawnApart([this] { Serve(); });
    } catch (const std::system_error&) {
        // No thread to spare: the caller opens it itself, and every task runs on its caller.
        inline_ = true;
        lock.unlock();
        Open();
    }
}

void SoundLibrary::Serve() {
    Open();
    for (;;) {
        Task task;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            queued_.wait(lock, [this] { return closing_ || !queue_.empty(); });
            if (closing_) return;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        // context_ and api_ are only written by Open, on this thread, before.
        task(context_, api_);
    }
}

bool SoundLibrary::Post(Task task) {
    Prepare();
    std::unique_lock<std::mutex> lock(mutex_);
    if (closing_) return false;
    if (!inline_) {
        queue_.push_back(std::move(task));
        queued_.notify_one();
        return true;
    }
    // Without a sound thread, the task waits for the opening run by whoever prepared.
    done_.wait(lock, [this] { return state_ == State::Done; });
    ca_context* const context = context_;
    const Api api = api_;
    lock.unlock();
    task(context, api);
    return true;
}

bool SoundLibrary::Call(Task task) {
    // The promise is kept only by the queued task, so a task dropped at closing wakes the wait.
    auto ran = std::make_shared<std::promise<void>>();
    std::future<void> done = ran->get_future();
    if (!Post([ran, task = std::move(task)](ca_context* c, const Api& a) {
            task(c, a);
            ran->set_value();
        }))
        return false;
    try {
        done.get();
        return true;
    } catch (const std::future_error&) {
        return false;
    }
}

void SoundLibrary::Open() {
    Api api;
    ca_context* context = nullptr;
    // Never unloaded (see the destructor), so the handle is not kept.
    if (void* library = dlopen(soname_.c_str(), RTLD_NOW | RTLD_LOCAL); library && resolveAll(library, api)) {
        if (api.context_create(&context) == CA_SUCCESS) {
            api.context_change_props(context, CA_PROP_APPLICATION_NAME, "Velutra", CA_PROP_APPLICATION_ID, "velutra",
                                     nullptr);
            if (api.context_open(context) != CA_SUCCESS) {
                api.context_destroy(context);
                context = nullptr;
            } else {
                keepDriverModulesLoaded();
            }
        } else {
            context = nullptr;
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    api_ = api;
    context_ = context;
    state_ = State::Done;
    done_.notify_all();
}
