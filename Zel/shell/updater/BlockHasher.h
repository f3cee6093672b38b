// CBlockHasher: hashes a download's blocks on a thread of its own while the next ones arrive, so a
// download takes about the longer of the two (receiving and writing, hashing) rather than their sum.
//
// The receiving thread takes a free block, fills it, hands it over and may go on reading the block
// (to write it to the file) until it asks for the next free one. Blocks are hashed in the order they
// were handed over. The receiving thread waits only when every block is still waiting for the hash:
// the hash is then the slower side and sets the pace. A resumed download hands over the kept file's
// bytes first, the same way.
//
// The two threads hand blocks over through the system's slim lock and condition variable: under
// Wine those wake a thread without a trip to the server, where a semaphore (as the C++ library's
// condition variable uses) costs one on each hand-over, about a tenth of a download's time.
#pragma once

#include "Zel/shell/updater/PackageDigest.h"

#include <windows.h>

#include <deque>
#include <memory>
#include <thread>
#include <vector>

class CBlockHasher {
public:
    // Each hand-over costs both threads a wake-up, so the blocks are large.
    static const size_t BlockBytes = 256 * 1024;
    static const int BlockCount = 3;

    CBlockHasher();
    // Stops the thread; blocks not hashed yet are dropped.
    ~CBlockHasher();

    CBlockHasher(const CBlockHasher&) = delete;
    CBlockHasher& operator=(const CBlockHasher&) = delete;

    // A block of BlockBytes to fill, once one is free; null when the thread could not start.
    char* FreeBlock();
    // Hands over count bytes of a block FreeBlock gave. The block may still be read until the next
    // FreeBlock call.
    void Submit(char* block, size_t count);
    // Waits for every block handed over, then gives the digest of all: false when any step failed.
    bool Finish(PackageDigest digest);

private:
    struct Piece {
        int block;
        size_t count;
    };

    void Run();

    CPackageHasher hasher;
    // Not cleared: a block is read only as far as it was filled.
    std::vector<std::unique_ptr<char[]>> blocks;
    std::vector<bool> idle;
    std::deque<Piece> queued;
    bool hashing = false;  // the thread holds a piece out of the queue
    bool stopping = false;
    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE changed = CONDITION_VARIABLE_INIT;
    std::thread worker;
};
