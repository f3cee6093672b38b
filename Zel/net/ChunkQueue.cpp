/*
 * Queues received bytes for a reader, cut into chunks of at most MaxChunk that point into heap
 * blocks. Bytes enter either copied by Append and AppendRun, or in place through a room that
 * TakeRoom lends and AppendRoom or KeepRoom takes back. Take empties the queue from the front and
 * frees or pools a block once its last chunk is read. One lock guards the chunks, the byte count
 * and the pool. IsFull and Take together drive the drained event that tells a paused producer to
 * go on.
 */
#include "Zel/net/ChunkQueue.h"

#include <cstdlib>
#include <cstring>

// Auto-reset and initially unset: one wait consumes each signal.
CChunkQueue::CChunkQueue() : drained(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

CChunkQueue::~CChunkQueue()
{
    {
        CZELLock hold(lock);
        // Chunks of one run share a block, so it is freed only with the last of them.
        for (Chunk& chunk : chunks) {
            if (--chunk.block->chunksLeft == 0) free(chunk.block);
        }
        chunks.clear();
        for (int i = 0; i < keptRoomCount; ++i) free(keptRooms[i]);
        keptRoomCount = 0;
    }
    if (drained) CloseHandle(drained);
}

bool CChunkQueue::Append(const char* data, int length)
{
    if (length <= 0 || length > MaxChunk) return false;
    return AppendRun(data, size_t(length));
}

bool CChunkQueue::AppendRun(const char* data, size_t length)
{
    // The last test keeps sizeof(Block) + length from wrapping round.
    if (!data || length == 0 || length > size_t(-1) - sizeof(Block)) return false;
    Block* block = static_cast<Block*>(malloc(sizeof(Block) + length));
    if (!block) return false;
    block->room = false;
    // The bytes sit directly behind the Block header; copying precedes the lock, so readers aren't
    // held up.
    memcpy(block + 1, data, length);
    bool appended = false;
    {
        CZELLock hold(lock);
        appended = AppendChunks(block, length);
    }
    if (!appended) free(block);
    return appended;
}

char* CChunkQueue::TakeRoom()
{
    Block* block = nullptr;
    {
        CZELLock hold(lock);
        if (keptRoomCount > 0) block = keptRooms[--keptRoomCount];
    }
    if (!block) {
        block = static_cast<Block*>(malloc(sizeof(Block) + RoomBytes));
        if (!block) return nullptr;
        block->room = true;
    }
    block->chunksLeft = 0;
    return reinterpret_cast<char*>(block + 1);
}

// Consumes the room whatever the result, so the caller must not touch it afterwards.
bool CChunkQueue::AppendRoom(char* room, size_t length)
{
    if (!room) return false;
    Block* block = reinterpret_cast<Block*>(room) - 1;
    if (length > 0 && length < size_t(FullRoomBytes)) {
        // Queued as it is, a room would hold all of RoomBytes for the few it received: a peer
        // sending in small bursts would make the waiting bytes cost many times their size.
        const bool appended = AppendRun(room, length);
        Release(block);
        return appended;
    }
    bool appended = false;
    if (length > 0 && length <= size_t(RoomBytes)) {
        CZELLock hold(lock);
        appended = AppendChunks(block, length);
    }
    if (!appended) Release(block);
    return appended;
}

void CChunkQueue::KeepRoom(char* room)
{
    if (room) Release(reinterpret_cast<Block*>(room) - 1);
}

// Call with the lock held. On false the block still belongs to the caller.
bool CChunkQueue::AppendChunks(Block* block, size_t length)
{
    char* bytes = reinterpret_cast<char*>(block + 1);
    // Rounds up: a run of 2 * MaxChunk + 1 bytes counts 3 chunks, the last holding 1 byte.
    block->chunksLeft = (length + MaxChunk - 1) / MaxChunk;
    size_t appended = 0;
    try {
        for (size_t at = 0; at < length; at += MaxChunk, ++appended) {
            const size_t piece = length - at < size_t(MaxChunk) ? length - at : size_t(MaxChunk);
            chunks.push_back({int(piece), bytes + at, block});
        }
        waitingBytes += length;
        return true;
    } catch (...) {
        // None of the run stays: the owner is told of whole runs only.
        for (; appended > 0; --appended) chunks.pop_back();
        return false;
    }
}

// Takes the lock itself, so callers release their own hold first. Rooms beyond KeptRooms are
// freed.
void CChunkQueue::Release(Block* block)
{
    if (!block) return;
    if (block->room) {
        CZELLock hold(lock);
        if (keptRoomCount < KeptRooms) {
            keptRooms[keptRoomCount++] = block;
            return;
        }
    }
    free(block);
}

// Reads from one chunk at most, even if more are waiting. With 10 bytes in front, a size of 4
// returns 4 and leaves 6.
int CChunkQueue::Take(void* buffer, int size)
{
    if (size < 0) size = 0;
    Block* spent = nullptr;
    int taken = 0;
    {
        CZELLock hold(lock);
        if (chunks.empty() || (!buffer && size != 0)) return 0;
        Chunk& first = chunks.front();
        if (size < first.length) {
            memcpy(buffer, first.data, size_t(size));
            first.data += size;
            first.length -= size;
            taken = size;
        } else {
            memcpy(buffer, first.data, size_t(first.length));
            taken = first.length;
            if (--first.block->chunksLeft == 0) spent = first.block;
            chunks.pop_front();
        }
        waitingBytes -= size_t(taken);
        // Signals once per full spell, and only when both bytes and chunks are down to their
        // resume limits.
        if (fullSeen && waitingBytes <= size_t(ResumeBytes) && chunks.size() <= size_t(ResumeChunks)) {
            fullSeen = false;
            if (drained) SetEvent(drained);
        }
    }
    // Kept for the next receive when it is a room, as a room given back is.
    Release(spent);
    return taken;
}

// Frees only pooled rooms; those lent out or still queued stay valid.
int CChunkQueue::DropKeptRooms()
{
    Block* dropped[KeptRooms] = {};
    int count = 0;
    {
        CZELLock hold(lock);
        while (keptRoomCount > 0) dropped[count++] = keptRooms[--keptRoomCount];
    }
    for (int i = 0; i < count; ++i) free(dropped[i]);
    return count;
}

int CChunkQueue::Count()
{
    CZELLock hold(lock);
    return int(chunks.size());
}

bool CChunkQueue::IsFull()
{
    CZELLock hold(lock);
    if (waitingBytes <= size_t(MaxWaitingBytes) && chunks.size() <= size_t(MaxWaitingChunks)) return false;
    // Arms the signal in Take: without an IsFull call that returned true, draining sets no event.
    fullSeen = true;
    return true;
}
