// CChunkQueue: the received data of one connection, waiting for its owner's Receive, as chunks of 1
// to MaxChunk bytes, exactly as received. The chunks cut from one receive share one heap block,
// freed with the last of them: a block per chunk cost a download two heap calls per kilobyte. The
// worker appends, the owner takes; the queue's own lock keeps them apart.
//
// A plain connection that has much to read receives straight into a room of RoomBytes and queues it
// as it is. A spent room is kept for the next receive (two at most): a fresh block of that size
// costs its pages' first touches, which under Wine took longer than the receive itself. An owner
// that keeps up takes everything after each receive, so the rooms stay while data flows; the worker
// drops them once its socket has been quiet (DropKeptRooms): a connection that waits holds none.
#pragma once

#include "ZELCommon/ZELCriticalSection.h"

#include <windows.h>

#include <cstddef>
#include <deque>

class CChunkQueue {
public:
    // The worker reads no more from its socket while over MaxWaitingBytes, or over MaxWaitingChunks
    // chunks, wait here, and goes on once the owner has taken them down to ResumeBytes and
    // ResumeChunks. Chunks are counted apart from bytes: each costs its bookkeeping and a notice
    // whatever its size, and a peer sending a byte per segment makes a chunk of each.
    enum { MaxChunk = 1024, MaxWaitingBytes = 4 << 20, ResumeBytes = MaxWaitingBytes / 2 };
    enum { MaxWaitingChunks = MaxWaitingBytes / MaxChunk, ResumeChunks = MaxWaitingChunks / 2 };
    // One receive's room: under Wine each socket call costs about as much as copying 100 KB, so a
    // download is read in few, large receives. At most KeptRooms spent ones wait for reuse.
    enum { RoomBytes = 256 * 1024, KeptRooms = 2 };
    // A room that received less is copied into a block of its own size and kept for reuse, so what
    // waits never holds more than 4/3 of its bytes.
    enum { FullRoomBytes = RoomBytes / 4 * 3 };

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
    // Room to receive up to RoomBytes into, a kept one when there is one; null without memory. It
    // goes back through AppendRoom or KeepRoom.
    char* TakeRoom();
    // Appends the first length bytes (1 to RoomBytes) of a room from TakeRoom as chunks of MaxChunk
    // bytes, the last one shorter; the room is the queue's from here on (kept for reuse at once when
    // it held less than FullRoomBytes). False when the chunks could not be kept: the room is then
    // kept for reuse and none of it is queued.
    bool AppendRoom(char* room, size_t length);
    // Takes back a room from TakeRoom that received nothing, to be taken again.
    void KeepRoom(char* room);
    // Frees the rooms kept for reuse: how many there were.
    int DropKeptRooms();
    // Copies up to size bytes of the first chunk, removing what was taken: the count, 0 when none.
    int Take(void* buffer, int size);
    int Count();

    // The worker's check before it reads: true while more than MaxWaitingBytes or MaxWaitingChunks
    // wait, and then the Take that brings them down to ResumeBytes and ResumeChunks sets Drained().
    bool IsFull();
    // Auto-reset; null when it could not be made (the worker then looks again after its wait).
    HANDLE Drained() const { return drained; }

private:
    // One receive's bytes, after this header; a room's block holds RoomBytes whatever it received.
    struct Block {
        size_t chunksLeft;
        bool room;
    };
    struct Chunk {
        int length;
        char* data;
        Block* block;
    };

    // Under lock: queues length bytes of block as chunks; false (nothing queued) without memory.
    bool AppendChunks(Block* block, size_t length);
    // Frees a block no chunk refers to (never queued, or all its chunks taken), or keeps it when it
    // is a room and fewer than KeptRooms are kept.
    void Release(Block* block);

    CZELCriticalSection lock;
    std::deque<Chunk> chunks;
    Block* keptRooms[KeptRooms] = {};
    int keptRoomCount = 0;
    size_t waitingBytes = 0;
    // Set by IsFull when it answered true: only that crossing is signalled, as every signal costs a
    // trip to the wine server.
    bool fullSeen = false;
    HANDLE drained;
};
