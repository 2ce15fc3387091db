#pragma once

#include <functional>

class QObject;

// True on the thread that runs the application's event loop.
bool IsMainThread();

// Queues fn to run on the main thread's event loop; callable from any thread. With a
// context object, the call is dropped when that object is destroyed first.
// Exceptions escaping fn are reported, never propagated into the event loop.
void PostToMainThread(std::function<void()> fn, QObject* context = nullptr);
