#pragma once

// A new thread is usually started on its creator's processor, and the two then share it for
// milliseconds before the scheduler moves one of them: for a short helper beside a busy thread
// (the start-up's reading of the font configuration) that is much of its life. A new thread calls
// Leave with its creator's processor before its work: if it stands there, it moves to another
// processor it may use, and may then run anywhere again.
namespace ProcessorSpread {

// The calling thread's processor now, or -1.
int Current();

// In the new thread, first. Does nothing where the thread may use only one processor.
void Leave(int creatorProcessor);

}  // namespace ProcessorSpread
