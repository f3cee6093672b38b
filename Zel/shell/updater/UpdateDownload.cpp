#include "Zel/shell/updater/UpdateDownload.h"

#include "Zel/shell/updater/HttpAnswer.h"
#include "Zel/shell/updater/UpdateReports.h"
#include "Zel/net/ConnectionSettings.h"
#include "ZELCommon/ZELFile.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

CUpdateDownload::CUpdateDownload(const UpdaterContext& context, unsigned build, const PackageDigest packageDigest,
                                 unsigned long long giveUp)
    : CUpdateTransaction(context), build(build), giveUp(giveUp), heard(GetTickCount64())
{
    memcpy(digest, packageDigest, sizeof(digest));
    offset = records.GetResumeOffset(build, expectedSize);
    if (offset >= 0) hasher.reset(new CBlockHasher);
}

void CUpdateDownload::OnConnecting()
{
    // The hashing thread starts while the connection is made, after the connection's own thread: a
    // thread takes milliseconds to start under Wine, which the package's first block would
    // otherwise wait for. Should it not start, no block is taken and the download fails.
    if (hasher) hasher->Start();
    // A few looks within the limit, so a silent server is given up soon after it.
    const unsigned long long every = giveUp / 4;
    StartTicks(unsigned(every < 10 ? 10 : every > 30000 ? 30000 : every));
}

void CUpdateDownload::OnTick()
{
    if (reported || !IsStale(GetTickCount64())) return;
    state = Ignoring;
    Finish();
}

CUpdateDownload::~CUpdateDownload()
{
    // The queue stops before the file goes; what came before an exit stays for the next resume.
    Close();
    if (file) Flush();
}

std::string CUpdateDownload::BuildRequest() const
{
    char path[48];
    snprintf(path, sizeof(path), "/pda/zelpda%u.cab", build);
    std::string request = std::string("GET ") + path + " HTTP/1.0\r\nAccept: */*\r\n" + UserAgentLine();
    if (offset > 0) {
        char range[48];
        snprintf(range, sizeof(range), "\r\nRange: bytes=%lld-", offset);
        request += range;
    }
    char* host = CZELString::Convert(endpoint.host, 0);
    request += std::string("\r\nHost: ") + (host ? host : "") + "\r\n\r\n";
    free(host);
    return request;
}

int CUpdateDownload::SecureMode() const
{
    return SECURE_NONE;
}

void CUpdateDownload::OnConnectResult(int result)
{
    if (result == 0 && SendText(BuildRequest())) return;
    Finish();
}

void CUpdateDownload::OnDataReady()
{
    char chunk[1024];
    while (!reported) {
        if (state == StoringBody) {
            ReceiveBody();
            return;
        }
        int got = ReceiveInto(chunk, sizeof(chunk));
        if (got <= 0) return;
        heard = GetTickCount64();
        OnData(chunk, got);
    }
}

void CUpdateDownload::OnData(const char* bytes, int count)
{
    if (reported) return;
    if (state == StoringBody) {
        Store(bytes, size_t(count));
        return;
    }
    if (state != ReadingHeader) return;
    size_t kept = header.size();
    size_t room = HttpAnswer::MaxHeaderBytes - kept;
    header.append(bytes, size_t(count) < room ? size_t(count) : room);
    size_t headerEnd = HttpAnswer::HeaderEnd(header.data(), header.size());
    if (headerEnd == 0) {
        if (header.size() >= HttpAnswer::MaxHeaderBytes) {
            state = Ignoring;
            Finish();
        }
        return;
    }
    TakeHeader(headerEnd);
    if (state == StoringBody) {
        // The body's first bytes came with the header's end; those past the kept text follow.
        Store(header.data() + headerEnd, header.size() - headerEnd);
        size_t used = header.size() - kept;
        if (size_t(count) > used) Store(bytes + used, size_t(count) - used);
    }
    header.clear();
    // A refused answer is all there is to read: a server that keeps the connection would otherwise
    // keep the download current, and every later one asked for would be ignored.
    if (state == Ignoring) Finish();
}

void CUpdateDownload::TakeHeader(size_t headerEnd)
{
    state = Ignoring;
    status = HttpAnswer::StatusCode(header.data(), headerEnd);
    if (status == 200) {
        unsigned size = 0;
        if (!HttpAnswer::ContentLength(header.data(), headerEnd, HttpAnswer::MaxPackageBytes, size)) return;
        file.reset(new CZELFile(records.CabPath(), CZELFile::ModeWrite));
        // The whole package comes: whatever an earlier download left goes.
        if (!file->Replace()) {
            file.reset();
            return;
        }
        records.Record(build, size);
        expectedSize = size;
        written = 0;
    } else if (status == 206 && offset > 0) {
        std::string range;
        unsigned first = 0, total = 0;
        if (!HttpAnswer::FindField(header.data(), headerEnd, "Content-Range", range) ||
            !HttpAnswer::ContentRangeStart(range, first) || (long long)first != offset)
            return;
        // Kept bytes of another size than the server's package (a damaged record) would be resumed
        // against on every try and never make a whole package: they go, and the next try starts over.
        if (HttpAnswer::ContentRangeTotal(range, total) && total != expectedSize) {
            records.Clear();
            return;
        }
        if (!OpenPartialFile()) return;
    } else if (status == 416 && offset > 0) {
        // The kept bytes reach past the server's package: the same.
        records.Clear();
        return;
    } else {
        return;
    }
    heldCount = 0;
    if (TakeBlock()) state = StoringBody;
}

bool CUpdateDownload::TakeBlock()
{
    if (!held && hasher) held = hasher->FreeBlock();
    return held != nullptr;
}

bool CUpdateDownload::OpenPartialFile()
{
    file.reset(new CZELFile(records.CabPath(), CZELFile::ModeReadWrite));
    unsigned long long size = 0;
    // The kept bytes are hashed once, through the handle that then appends to them: the file is
    // not shared while it is open, so what is hashed is what the package will hold.
    if (!file->Open() || !file->GetSize(size) || size != (unsigned long long)offset || !HashKeptBytes(size) ||
        !file->SeekTo(size)) {
        file.reset();
        return false;
    }
    written = size;
    return true;
}

bool CUpdateDownload::HashKeptBytes(unsigned long long count)
{
    while (count > 0) {
        if (!TakeBlock()) return false;
        const int want = int(std::min<unsigned long long>(count, HeldBytes));
        const int got = file->Read(reinterpret_cast<unsigned char*>(held), want);
        if (got <= 0) return false;
        hasher->Submit(held, size_t(got));
        held = nullptr;
        count -= (unsigned long long)got;
    }
    return true;
}

void CUpdateDownload::Store(const char* bytes, size_t count)
{
    while (count > 0 && state == StoringBody && !reported) {
        if (!TakeBlock()) return;
        size_t piece = std::min(count, heldTarget - heldCount);
        memcpy(held + heldCount, bytes, piece);
        Stored(piece);
        bytes += piece;
        count -= piece;
    }
}

void CUpdateDownload::ReceiveBody()
{
    while (state == StoringBody && !reported) {
        if (!TakeBlock()) return;
        int got = ReceiveInto(held + heldCount, int(heldTarget - heldCount));
        if (got <= 0) return;
        heard = GetTickCount64();
        Stored(size_t(got));
    }
}

void CUpdateDownload::Stored(size_t count)
{
    // Nothing is written past the package's size.
    unsigned long long room = expectedSize > written ? expectedSize - written : 0;
    if (count > room) count = size_t(room);
    heldCount += count;
    written += count;
    // A file that takes no more bytes ends the download now: reading on could only drop the rest.
    if (heldCount == heldTarget && !Flush()) {
        Finish();
        return;
    }
    // Whole: nothing more is wanted of a server that keeps the connection open.
    if (written == expectedSize) Finish();
}

bool CUpdateDownload::Flush()
{
    if (heldCount > 0 && !writeFailed) {
        // Hashed on the hasher's thread while this one writes the block and reads the next.
        hasher->Submit(held, heldCount);
        if (!file->Write(reinterpret_cast<const unsigned char*>(held), int(heldCount))) {
            writeFailed = true;
            state = Ignoring;
        }
        held = nullptr;
        heldTarget = std::min(heldTarget * 2, HeldBytes);
    }
    heldCount = 0;
    return !writeFailed;
}

void CUpdateDownload::OnDisconnected()
{
    Finish();
}

void CUpdateDownload::Finish()
{
    if (reported) return;
    reported = true;
    if (file && !Flush()) file.reset();
    UpdateDownloadOutcome outcome = DownloadFailed;
    if (file && status >= 0 && expectedSize > 0 && written == expectedSize) {
        // Closed before it is offered or deleted, while the hash takes its last blocks.
        file.reset();
        PackageDigest actual;
        bool matches = hasher->Finish(actual) && memcmp(actual, digest, sizeof(digest)) == 0;
        if (matches) {
            Report(GUIMSG_UPDATE_READY, new CUpdateOffer(build, digest));
            outcome = DownloadVerified;
        } else {
            records.Clear();
            outcome = DownloadDamaged;
        }
    }
    file.reset();
    // The hasher stays until the download goes: the thread that started the download may be starting
    // the hasher's thread (OnConnecting) while this queue's thread has already come here.
    held = nullptr;  // the hasher's
    heldCount = 0;
    Report(GUIMSG_UPDATE_DOWNLOAD_DONE, new (std::nothrow) CUpdateDownloadEnd(this, build, outcome));
}
