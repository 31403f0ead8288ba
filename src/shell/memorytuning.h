#pragma once

/// Sets the C library's allocator up for a program that decodes pictures on several threads at
/// once: by default every decoding thread gets an allocator area of its own, each keeping what
/// its pictures freed, so the memory a page of thumbnails costs depends on which threads
/// happened to decode them. A few shared areas keep it in step with the work (a 100,000-photo
/// album measured 52 → 56 MB against 5,000 photos, where it varied from 60 to 80 MB). Call it
/// first thing in main(), before any thread starts. Does nothing where the allocator has no
/// such setting.
void tuneAllocatorForPictures();
