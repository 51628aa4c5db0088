// OpenCV's own worker threads stay unused: the combine already restores several frames at
// once on its threads, a pool under each of them only adds switching, and its hand-offs are
// invisible to the thread checker.
#pragma once

class CvThreads {
public:
    // Every OpenCV call of the process runs on its caller's thread; once is enough.
    static void UseCallersThread();
};
