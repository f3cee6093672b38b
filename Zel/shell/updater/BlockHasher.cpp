#include "Zel/shell/updater/BlockHasher.h"

#include <system_error>

CBlockHasher::CBlockHasher(std::unique_ptr<CPackageHasher> hasher)
    : hasher(std::move(hasher)), blocks(BlockCount, std::vector<char>(BlockBytes)), idle(BlockCount, true)
{
    try {
        worker = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
    }
}

CBlockHasher::~CBlockHasher()
{
    {
        std::lock_guard<std::mutex> hold(lock);
        stopping = true;
    }
    changed.notify_all();
    if (worker.joinable()) worker.join();
}

char* CBlockHasher::FreeBlock()
{
    if (!worker.joinable()) return nullptr;
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
        for (int i = 0; i < BlockCount; ++i) {
            if (idle[size_t(i)]) {
                idle[size_t(i)] = false;
                return blocks[size_t(i)].data();
            }
        }
        changed.wait(hold);
    }
}

void CBlockHasher::Submit(char* block, size_t count)
{
    for (int i = 0; i < BlockCount; ++i) {
        if (blocks[size_t(i)].data() != block) continue;
        {
            std::lock_guard<std::mutex> hold(lock);
            queued.push_back(Piece{i, count < BlockBytes ? count : BlockBytes});
        }
        changed.notify_all();
        return;
    }
}

bool CBlockHasher::Finish(PackageDigest digest)
{
    if (!worker.joinable()) return false;
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [this] { return queued.empty() && !hashing; });
    return hasher->Finish(digest);
}

void CBlockHasher::Run()
{
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
        changed.wait(hold, [this] { return stopping || !queued.empty(); });
        if (stopping) return;
        Piece piece = queued.front();
        queued.pop_front();
        hashing = true;
        hold.unlock();
        hasher->Add(blocks[size_t(piece.block)].data(), piece.count);
        hold.lock();
        hashing = false;
        idle[size_t(piece.block)] = true;
        changed.notify_all();
    }
}
