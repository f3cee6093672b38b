#include "Zel/net/ChunkQueue.h"

#include <cstdlib>
#include <cstring>

CChunkQueue::CChunkQueue() : drained(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

CChunkQueue::~CChunkQueue()
{
    {
        CZELLock hold(lock);
        for (Chunk& chunk : chunks) {
            if (--chunk.block->chunksLeft == 0) free(chunk.block);
        }
        chunks.clear();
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
    if (!data || length == 0 || length > size_t(-1) - sizeof(Block)) return false;
    Block* block = static_cast<Block*>(malloc(sizeof(Block) + length));
    if (!block) return false;
    char* bytes = reinterpret_cast<char*>(block + 1);
    memcpy(bytes, data, length);
    block->chunksLeft = (length + MaxChunk - 1) / MaxChunk;
    size_t appended = 0;
    {
        CZELLock hold(lock);
        try {
            for (size_t at = 0; at < length; at += MaxChunk, ++appended) {
                const size_t piece = length - at < size_t(MaxChunk) ? length - at : size_t(MaxChunk);
                chunks.push_back({int(piece), bytes + at, block});
            }
            waitingBytes += length;
        } catch (...) {
            // None of the run stays: the owner is told of whole runs only.
            for (; appended > 0; --appended) chunks.pop_back();
        }
    }
    if (appended == 0) free(block);
    return appended != 0;
}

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
        if (fullSeen && waitingBytes <= size_t(ResumeBytes)) {
            fullSeen = false;
            if (drained) SetEvent(drained);
        }
    }
    free(spent);
    return taken;
}

int CChunkQueue::Count()
{
    CZELLock hold(lock);
    return int(chunks.size());
}

bool CChunkQueue::IsFull()
{
    CZELLock hold(lock);
    if (waitingBytes <= size_t(MaxWaitingBytes)) return false;
    fullSeen = true;
    return true;
}
