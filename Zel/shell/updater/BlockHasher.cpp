#include "Zel/shell/updater/BlockHasher.h"

#include <system_error>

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

CBlockHasher::CBlockHasher() : idle(BlockCount, true)
{
    for (int i = 0; i < BlockCount; ++i) blocks.emplace_back(new char[BlockBytes]);
    try {
        worker = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
    }
}

CBlockHasher::~CBlockHasher()
{
    {
        SlimLockHold hold(lock);
        stopping = true;
    }
    WakeAllConditionVariable(&changed);
    if (worker.joinable()) worker.join();
}

char* CBlockHasher::FreeBlock()
{
    if (!worker.joinable()) return nullptr;
    SlimLockHold hold(lock);
    for (;;) {
        for (int i = 0; i < BlockCount; ++i) {
            if (idle[size_t(i)]) {
                idle[size_t(i)] = false;
                return blocks[size_t(i)].get();
            }
        }
        SleepConditionVariableSRW(&changed, &lock, INFINITE, 0);
    }
}

void CBlockHasher::Submit(char* block, size_t count)
{
    for (int i = 0; i < BlockCount; ++i) {
        if (blocks[size_t(i)].get() != block) continue;
        {
            SlimLockHold hold(lock);
            queued.push_back(Piece{i, count < BlockBytes ? count : BlockBytes});
        }
        WakeAllConditionVariable(&changed);
        return;
    }
}

bool CBlockHasher::Finish(PackageDigest digest)
{
    if (!worker.joinable()) return false;
    SlimLockHold hold(lock);
    while (!queued.empty() || hashing) SleepConditionVariableSRW(&changed, &lock, INFINITE, 0);
    return hasher.Finish(digest);
}

void CBlockHasher::Run()
{
    AcquireSRWLockExclusive(&lock);
    for (;;) {
        while (!stopping && queued.empty()) SleepConditionVariableSRW(&changed, &lock, INFINITE, 0);
        if (stopping) break;
        Piece piece = queued.front();
        queued.pop_front();
        hashing = true;
        ReleaseSRWLockExclusive(&lock);
        hasher.Add(blocks[size_t(piece.block)].get(), piece.count);
        AcquireSRWLockExclusive(&lock);
        hashing = false;
        idle[size_t(piece.block)] = true;
        WakeAllConditionVariable(&changed);
    }
    ReleaseSRWLockExclusive(&lock);
}
