// CUpdateDownload: fetches one build's package into the package file, resuming a partial file with
// a range request. The package is hashed as it is written, on a thread of its own while the next
// block arrives (a partial file once, when it resumes), and
// reported ready only when it is whole and its SHA-256 is the digest that came with the offer; a
// package that does not match is deleted with the records.
#pragma once

#include "Zel/shell/updater/BlockHasher.h"
#include "Zel/shell/updater/PackageDigest.h"
#include "Zel/shell/updater/UpdateTransaction.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class CZELFile;

class CUpdateDownload : public CUpdateTransaction {
public:
    static const size_t HeldBytes = CBlockHasher::BlockBytes;
    static const size_t FirstHeldBytes = 16 * 1024;

    // Computes where the download resumes from the records and the package file. giveUp: how long it
    // may hear nothing from its server.
    CUpdateDownload(const UpdaterContext& context, unsigned build, const PackageDigest digest,
                    unsigned long long giveUp = GiveUpMilliseconds);
    ~CUpdateDownload() override;

    unsigned Build() const { return build; }
    // 0 from the start, -1 when the recorded package is already whole, else the bytes already held.
    long long ResumeOffset() const { return offset; }

    std::string BuildRequest() const;

    // A download that has heard nothing from its server this long ends as failed by itself (OnTick),
    // and is given up when another is asked for: one whose server stalls would otherwise stay
    // current, and every later one be ignored.
    static const unsigned long long GiveUpMilliseconds = 120000;
    bool IsStale(unsigned long long now) const
    {
        // Bytes may come between the caller's reading of the clock and this.
        const unsigned long long last = heard;
        return now > last && now - last >= giveUp;
    }
    // Whether it has reported itself done.
    bool HasEnded() const { return reported; }

protected:
    // Plain: the package is checked against the digest the verified check gave.
    int SecureMode() const override;
    void OnConnectResult(int result) override;
    void OnDataReady() override;
    void OnData(const char* bytes, int count) override;
    void OnDisconnected() override;
    void OnConnecting() override;
    // Ends the download as failed once its server has been silent for its limit: the user, who
    // asked for it, would otherwise wait with no word for a server that never sends again.
    void OnTick() override;

private:
    enum State { ReadingHeader, StoringBody, Ignoring };

    void TakeHeader(size_t headerEnd);
    // The package file of a range answer, its bytes so far hashed: false when it is not the partial
    // file the request was made for.
    bool OpenPartialFile();
    // Hands count bytes of the file, from where it stands, to the hash: false when they could not
    // be read.
    bool HashKeptBytes(unsigned long long count);
    void Store(const char* bytes, size_t count);
    // Takes the body's queued bytes straight into the held block.
    void ReceiveBody();
    // The bytes held count as stored; the block goes to the file once full, or at the package's end.
    void Stored(size_t count);
    // A block to hold the coming bytes in: false when the hashing thread could not start.
    bool TakeBlock();
    // Hands the bytes held back to the hash and writes them: false when the file took them not all.
    bool Flush();
    // Checks a whole package and reports, once.
    void Finish();

    unsigned build;
    PackageDigest digest;
    unsigned long long giveUp;
    long long offset;
    unsigned expectedSize = 0;
    std::unique_ptr<CZELFile> file;
    // The digest of the file's bytes and of those held back, in order. Made with the download and
    // freed with it, never before: the starting thread's OnConnecting may reach it at any time.
    std::unique_ptr<CBlockHasher> hasher;
    unsigned long long written = 0;  // the file's size once the held bytes are written
    // Chunks are gathered into larger writes: one file write per 1 KB chunk costs more than the
    // transfer. The block is the hasher's, until it is handed over.
    char* held = nullptr;
    size_t heldCount = 0;
    // Where the held block goes to the hash and the file. The first blocks are handed over short,
    // so the hash, the slower side, starts soon after the first bytes; then they grow to whole.
    size_t heldTarget = FirstHeldBytes;
    bool writeFailed = false;
    int status = -1;
    std::string header;
    State state = ReadingHeader;
    // Written on the queue's thread, read on the user-interface thread.
    std::atomic<bool> reported{false};
    std::atomic<unsigned long long> heard;  // when the connection last gave bytes, or the download began
};
