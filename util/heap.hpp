#pragma once

// The C library's heap, kept to what the program holds: its workers build
// and drop large documents.
namespace zan::util {

// Lets every thread allocate from the one arena. By default a thread that
// meets a busy arena makes one of its own, up to eight per core, and keeps
// what it frees there: a large document loaded on one worker and dropped,
// then loaded on another, stays resident once per worker. Main thread, before
// any other thread starts.
void limit_heap_arenas();

// Gives the heap's free pages back to the system. Takes the heap's locks: any
// thread but the audio thread.
void release_free_heap();

} // namespace zan::util
