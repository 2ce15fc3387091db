// A stand-in for libcanberra that plays nothing: it records the calls that reach it, keeps a
// play going until it is cancelled or the test ends it, and sends the reports a real context
// sends. Files named "fails…" cannot be played; files named "slow…" take a while to start.
#include <canberra.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct ca_proplist {
    std::map<std::string, std::string> values;
};

struct ca_context {};

namespace {

struct Playing {
    ca_context* context;
    uint32_t id;
    ca_finish_callback_t callback;
    void* userdata;
};

std::mutex mutex;
std::string log;
std::vector<Playing> playing;

void record(const char* what) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!log.empty()) log += ' ';
    log += what;
}

// Ends the plays that match, reporting outside the lock as libcanberra reports from its own code.
template <class Match>
void end(Match match, int code) {
    std::vector<Playing> ended;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto it = playing.begin(); it != playing.end();) {
            if (match(*it)) {
                ended.push_back(*it);
                it = playing.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const Playing& p : ended)
        if (p.callback) p.callback(p.context, p.id, code, p.userdata);
}

bool startsWith(const std::string& path, const char* prefix) {
    const std::size_t slash = path.rfind('/');
    return path.compare(slash == std::string::npos ? 0 : slash + 1, std::strlen(prefix), prefix) == 0;
}

}  // namespace

extern "C" {

int ca_context_create(ca_context** c) {
    *c = new ca_context;
    return CA_SUCCESS;
}

int ca_context_destroy(ca_context* c) {
    end([c](const Playing& p) { return p.context == c; }, CA_ERROR_DESTROYED);
    delete c;
    return CA_SUCCESS;
}

int ca_context_change_props(ca_context*, ...) { return CA_SUCCESS; }
int ca_context_open(ca_context*) { return CA_SUCCESS; }

int ca_context_cancel(ca_context* c, uint32_t id) {
    record("cancel");
    end([c, id](const Playing& p) { return p.context == c && p.id == id; }, CA_ERROR_CANCELED);
    return CA_SUCCESS;
}

int ca_context_play(ca_context*, uint32_t, ...) {
    record("alert");
    return CA_SUCCESS;
}

int ca_context_play_full(ca_context* c, uint32_t id, ca_proplist* p, ca_finish_callback_t cb, void* userdata) {
    record("play");
    const std::string file = p->values[CA_PROP_MEDIA_FILENAME];
    if (startsWith(file, "fails")) return CA_ERROR_NOTFOUND;
    if (startsWith(file, "slow")) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::lock_guard<std::mutex> lock(mutex);
    playing.push_back({c, id, cb, userdata});
    return CA_SUCCESS;
}

int ca_proplist_create(ca_proplist** p) {
    *p = new ca_proplist;
    return CA_SUCCESS;
}

int ca_proplist_destroy(ca_proplist* p) {
    delete p;
    return CA_SUCCESS;
}

int ca_proplist_sets(ca_proplist* p, const char* key, const char* value) {
    p->values[key] = value;
    return CA_SUCCESS;
}

int ca_proplist_setf(ca_proplist* p, const char* key, const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    p->values[key] = buffer;
    return CA_SUCCESS;
}


// For the tests: the calls so far (then forgotten), the plays going on, and the end of them all.
const char* velutra_fake_canberra_take_log() {
    static std::string taken;
    std::lock_guard<std::mutex> lock(mutex);
    taken = std::move(log);
    log.clear();
    return taken.c_str();
}

int velutra_fake_canberra_playing() {
    std::lock_guard<std::mutex> lock(mutex);
    return int(playing.size());
}

void velutra_fake_canberra_finish_all() {
    end([](const Playing&) { return true; }, CA_SUCCESS);
}
}
