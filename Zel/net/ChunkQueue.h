// CChunkQueue: the received data of one connection, waiting for its owner's Receive, as chunks of 1
// to MaxChunk bytes, exactly as received. The chunks cut from one receive share one heap block of
// exactly its size, freed with the last of them: a block per chunk cost a download two heap calls
// per kilobyte. The worker appends, the owner takes; the queue's own lock keeps them apart.
#pragma once

#include "ZELCommon/ZELCriticalSection.h"

#include <windows.h>

#include <cstddef>
#include <deque>

class CChunkQueue {
public:
    // The worker reads no more from its socket while over MaxWaitingBytes wait here, and goes on
    // once the owner has taken them down to ResumeBytes.
    enum { MaxChunk = 1024, MaxWaitingBytes = 4 << 20, ResumeBytes = MaxWaitingBytes / 2 };

    CChunkQueue();
    // Frees every chunk still queued.
    ~CChunkQueue();

    CChunkQueue(const CChunkQueue&) = delete;
    CChunkQueue& operator=(const CChunkQueue&) = delete;

    // Appends a copy of data (1 to MaxChunk bytes) as one chunk; false when it is out of range or no
    // memory could be had for it.
    bool Append(const char* data, int length);
    // Appends a copy of data (at least one byte) cut into chunks of MaxChunk bytes, the last one
    // shorter when length is not a multiple; all or nothing: false when no memory could be had.
    bool AppendRun(const char* data, size_t length);
    // Copies up to size bytes of the first chunk, removing what was taken: the count, 0 when none.
    int Take(void* buffer, int size);
    int Count();

    // The worker's check before it reads: true while more than MaxWaitingBytes wait, and then the
    // Take that brings them down to ResumeBytes sets Drained().
    bool IsFull();
    // Auto-reset; null when it could not be made (the worker then looks again after its wait).
    HANDLE Drained() const { return drained; }

private:
    // One receive's bytes, after this header.
    struct Block {
        size_t chunksLeft;
    };
    struct Chunk {
        int length;
        char* data;
        Block* block;
    };

    CZELCriticalSection lock;
    std::deque<Chunk> chunks;
    size_t waitingBytes = 0;
    // Set by IsFull when it answered true: only that crossing is signalled, as every signal costs a
    // trip to the wine server.
    bool fullSeen = false;
    HANDLE drained;
};
