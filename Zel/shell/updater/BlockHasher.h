// CBlockHasher: hashes a download's blocks on a thread of its own while the next ones arrive, so a
// download takes about the longer of the two (receiving and writing, hashing) rather than their sum.
//
// The receiving thread takes a free block, fills it, hands it over and may go on reading the block
// (to write it to the file) until it asks for the next free one. Blocks are hashed in the order they
// were handed over. The receiving thread waits only when every block is still waiting for the hash:
// the hash is then the slower side and sets the pace. A resumed download hands over the kept file's
// bytes first, the same way.
//
// The thread is started apart from the blocks, so that its start (milliseconds under Wine) need not
// come before the connection's: blocks may be filled and handed over before it runs. It is never
// waited for: the blocks and the hash are shared with it, and it ends on its own once told to stop,
// so the download reports without waiting out a thread's exit.
//
// The two threads hand blocks over through the system's slim lock and condition variable: under
// Wine those wake a thread without a trip to the server, where a semaphore (as the C++ library's
// condition variable uses) costs one on each hand-over, about a tenth of a download's time.
#pragma once

#include "Zel/shell/updater/PackageDigest.h"

#include <memory>

class CBlockHasher {
public:
    // Each hand-over costs both threads a wake-up, so the blocks are large.
    static const size_t BlockBytes = 256 * 1024;
    static const int BlockCount = 3;

    CBlockHasher();
    // Tells the thread to stop; blocks not hashed yet are dropped.
    ~CBlockHasher();

    CBlockHasher(const CBlockHasher&) = delete;
    CBlockHasher& operator=(const CBlockHasher&) = delete;

    // Starts the hashing thread, from any thread, at most once: false when it could not start, and
    // then every call below fails.
    bool Start();
    // A block of BlockBytes to fill, once one is free; null when the thread could not start.
    char* FreeBlock();
    // Hands over count bytes of a block FreeBlock gave. The block may still be read until the next
    // FreeBlock call.
    void Submit(char* block, size_t count);
    // Waits for every block handed over (and for the thread's start), then gives the digest of all:
    // false when any step failed.
    bool Finish(PackageDigest digest);

private:
    struct Shared;
    static void Run(std::shared_ptr<Shared> shared);

    std::shared_ptr<Shared> shared;
};
