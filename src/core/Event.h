#pragma once

#include <exception>
#include <functional>
#include <utility>

// Called when a handler lets an exception escape; the application installs a handler that
// shows one message. Never throws.
using UnhandledExceptionHandler = std::function<void(const char* where, const std::exception* e)>;
void SetUnhandledExceptionHandler(UnhandledExceptionHandler handler);
void ReportUnhandledException(const char* where, const std::exception* e) noexcept;

// A framework event: one handler, bound by assignment (`button.Pressed = [this] { ... };`).
// Firing it never lets an exception escape into the event loop: it is reported and the
// event returns a default value.
template <class Sig>
class Event;

template <class R, class... A>
class Event<R(A...)> {
public:
    using Handler = std::function<R(A...)>;

    Event() = default;
    Event& operator=(Handler handler) {
        handler_ = std::move(handler);
        return *this;
    }
    explicit operator bool() const { return static_cast<bool>(handler_); }

    R operator()(A... args) const {
        if (!handler_) return R();
        try {
            return handler_(std::forward<A>(args)...);
        } catch (const std::exception& e) {
            ReportUnhandledException("event handler", &e);
        } catch (...) {
            ReportUnhandledException("event handler", nullptr);
        }
        return R();
    }

private:
    Handler handler_;
};
