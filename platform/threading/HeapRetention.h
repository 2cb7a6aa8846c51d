#pragma once
// The C library's heap gives freed memory back to the system as soon as a
// little sits free at the top of an arena. A frame that allocates and frees
// megabytes (the GL driver's vertex uploads and binned triangles, on the
// drawing thread's own arena) then faults every page in again, frame after
// frame. Keeping freed memory up to the largest amounts the library would
// settle on by itself stops that.
namespace lk {

// Called once, early in main, before other threads start.
void retainFreedHeapMemory();

} // namespace lk
