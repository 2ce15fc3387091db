#pragma once

// The main thread's heap grows a few pages at a time, and each new page costs a fault on first
// use: some hundreds of them while the windows are made, a large part of a launch where a fault is
// dear (virtual machines that map a process's memory page by page). Set aside, the heap takes one
// large step that begins on a large-page boundary, so the system may back it with large pages, one
// fault each.
namespace MainHeap {

// Called once, first thing in main. Does nothing where the allocator is not the C library's or the
// system has no large pages for processes.
void SetAside();

}  // namespace MainHeap
