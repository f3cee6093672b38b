/*
 * Hashes blocks in the background while the caller fills the next ones. A block goes from idle to
 * the caller in FreeBlock, into the queue in Submit, through the hash in Run and back to idle. One
 * lock guards the idle flags, the queue and the thread's state, and one condition variable
 * announces changes to them, so each wait tests its own condition again after a wake-up. The bytes
 * are hashed outside the lock, with the hashing flag telling Finish that a piece is still in work.
 */
#include "Zel/shell/updater/BlockHasher.h"

#include <windows.h>

#include <deque>
#include <system_error>
#include <thread>
#include <vector>

namespace {

class SlimLockHold {
public:
    explicit SlimLockHold(SRWLOCK& lock) : lock(lock) { AcquireSRWLockExclusive(&lock); }
    ~SlimLockHold() { ReleaseSRWLockExclusive(&lock); }
    SlimLockHold(const SlimLockHold&) = delete;
    SlimLockHold& operator=(const SlimLockHold&) = delete;

private:
    SRWLOCK& lock;
};

}  // namespace

struct CBlockHasher::Shared {
    struct Piece {
        int block;
        size_t count;
    };
    enum Thread { NotStarted, Running, Failed };

    CPackageHasher hasher;
    // Not cleared: a block is read only as far as it was filled.
    std::vector<std::unique_ptr<char[]>> blocks;
    std::vector<bool> idle;
    std::deque<Piece> queued;
    Thread thread = NotStarted;
    bool hashing = false;  // the thread holds a piece out of the queue
    bool stopping = false;
    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE changed = CONDITION_VARIABLE_INIT;
};

CBlockHasher::CBlockHasher() : shared(std::make_shared<Shared>())
{
    for (int i = 0; i < BlockCount; ++i) shared->blocks.emplace_back(new char[BlockBytes]);
    shared->idle.assign(BlockCount, true);
}

CBlockHasher::~CBlockHasher()
{
    {
        SlimLockHold hold(shared->lock);
        shared->stopping = true;
    }
    WakeAllConditionVariable(&shared->changed);
}

bool CBlockHasher::Start()
{
    {
        SlimLockHold hold(shared->lock);
        if (shared->thread != Shared::NotStarted) return shared->thread == Shared::Running;
    }
    bool started = true;
    try {
        // The thread gets its own reference to the shared state, so the blocks and the hash
        // outlive this object while a last piece is still being hashed.
        std::thread(Run, shared).detach();
    } catch (const std::system_error&) {
        started = false;
    }
    {
        SlimLockHold hold(shared->lock);
        shared->thread = started ? Shared::Running : Shared::Failed;
    }
    WakeAllConditionVariable(&shared->changed);
    return started;
}

char* CBlockHasher::FreeBlock()
{
    SlimLockHold hold(shared->lock);
    for (;;) {
        // Tested on each round, since the start may fail while this call is already waiting; Start
        // then wakes it.
        if (shared->thread == Shared::Failed) return nullptr;
        for (int i = 0; i < BlockCount; ++i) {
            if (shared->idle[size_t(i)]) {
                shared->idle[size_t(i)] = false;
                return shared->blocks[size_t(i)].get();
            }
        }
        SleepConditionVariableSRW(&shared->changed, &shared->lock, INFINITE, 0);
    }
}

void CBlockHasher::Submit(char* block, size_t count)
{
    for (int i = 0; i < BlockCount; ++i) {
        if (shared->blocks[size_t(i)].get() != block) continue;
        {
            SlimLockHold hold(shared->lock);
            // The count is capped at the block's size: 300000 would be queued as 262144.
            shared->queued.push_back(Shared::Piece{i, count < BlockBytes ? count : BlockBytes});
        }
        WakeAllConditionVariable(&shared->changed);
        return;
    }
}

bool CBlockHasher::Finish(PackageDigest digest)
{
    SlimLockHold hold(shared->lock);
    while (shared->thread != Shared::Failed &&
           (shared->thread == Shared::NotStarted || !shared->queued.empty() || shared->hashing))
        SleepConditionVariableSRW(&shared->changed, &shared->lock, INFINITE, 0);
    return shared->thread == Shared::Running && shared->hasher.Finish(digest);
}

void CBlockHasher::Run(std::shared_ptr<Shared> shared)
{
    Shared& s = *shared;
    AcquireSRWLockExclusive(&s.lock);
    for (;;) {
        while (!s.stopping && s.queued.empty()) SleepConditionVariableSRW(&s.changed, &s.lock, INFINITE, 0);
        if (s.stopping) break;
        Shared::Piece piece = s.queued.front();
        s.queued.pop_front();
        // Set under the same hold as the pop: otherwise Finish could see an empty queue and close
        // the hash before the last piece is in it.
        s.hashing = true;
        ReleaseSRWLockExclusive(&s.lock);
        s.hasher.Add(s.blocks[size_t(piece.block)].get(), piece.count);
        AcquireSRWLockExclusive(&s.lock);
        s.hashing = false;
        // Only now may FreeBlock hand the block out again; any earlier, the caller could overwrite
        // bytes still being hashed.
        s.idle[size_t(piece.block)] = true;
        WakeAllConditionVariable(&s.changed);
    }
    ReleaseSRWLockExclusive(&s.lock);
}
