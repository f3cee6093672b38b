/*
 * Feeds bytes to one of two SHA-256 engines, chosen when the hasher is built: the processor's
 * instructions or a system hash object. The ok flag carries the state through the steps: set once
 * an engine is ready, cleared by a failed system call or by Finish, and checked before more bytes
 * go in. The file functions build on this, reading a file in pieces into a hasher and comparing
 * the result.
 */
#include "Zel/shell/updater/PackageDigest.h"

#include "Zel/shell/updater/ProcessorSha256.h"
#include "ZELCommon/ZELFile.h"

#include <windows.h>
#include <bcrypt.h>

#include <cstring>
#include <vector>

CPackageHasher::CPackageHasher(Engine engine)
{
    if (engine == Fastest && CProcessorSha256::Available()) {
        processor.reset(new CProcessorSha256());
        ok = true;
        return;
    }
    BCRYPT_ALG_HANDLE provider = nullptr;
    if (BCryptOpenAlgorithmProvider(&provider, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0) return;
    algorithm = provider;
    BCRYPT_HASH_HANDLE handle = nullptr;
    ok = BCryptCreateHash(provider, &handle, nullptr, 0, nullptr, 0, 0) == 0;
    hash = handle;
}

CPackageHasher::~CPackageHasher()
{
    if (hash) BCryptDestroyHash(hash);
    if (algorithm) BCryptCloseAlgorithmProvider(algorithm, 0);
}

void CPackageHasher::Add(const void* bytes, size_t length)
{
    if (processor) {
        if (ok) processor->Add(bytes, length);
        return;
    }
    const unsigned char* at = static_cast<const unsigned char*>(bytes);
    while (ok && length > 0) {
        // The system call takes a 32-bit length, so a longer buffer goes in pieces of at most 256
        // MB.
        ULONG piece = length > 0x10000000 ? 0x10000000 : ULONG(length);
        ok = BCryptHashData(hash, const_cast<PUCHAR>(at), piece, 0) == 0;
        at += piece;
        length -= piece;
    }
}

bool CPackageHasher::AddFileBytes(CZELFile& file, unsigned long long count)
{
    std::vector<unsigned char> buffer(64 * 1024);
    while (count > 0) {
        // The last read asks for no more than is left, so bytes past count stay out of the digest:
        // 100000 is read as 65536, then 34464, if each read is full.
        int want = count < buffer.size() ? int(count) : int(buffer.size());
        int got = file.Read(buffer.data(), want);
        if (got <= 0) return false;
        Add(buffer.data(), size_t(got));
        count -= (unsigned long long)got;
    }
    return true;
}

bool CPackageHasher::Finish(PackageDigest digest)
{
    if (processor) {
        const bool finished = ok;
        if (finished) processor->Finish(digest);
        // After this a further Add is ignored and a second Finish fails.
        ok = false;
        return finished;
    }
    bool finished = ok && BCryptFinishHash(hash, digest, sizeof(PackageDigest), 0) == 0;
    ok = false;
    return finished;
}

bool Sha256(const void* bytes, size_t length, PackageDigest digest)
{
    CPackageHasher hasher;
    hasher.Add(bytes, length);
    return hasher.Finish(digest);
}

bool FileSha256(const CZELString& path, PackageDigest digest)
{
    CZELFile file(path, CZELFile::ModeRead);
    unsigned long long size = 0;
    if (!file.Open() || !file.GetSize(size)) return false;
    CPackageHasher hasher;
    return hasher.AddFileBytes(file, size) && hasher.Finish(digest);
}

bool FileMatchesDigest(const CZELString& path, const PackageDigest expected)
{
    return CheckFileDigest(path, expected) == DigestMatches;
}

DigestCheck CheckFileDigest(const CZELString& path, const PackageDigest expected)
{
    PackageDigest actual;
    // A failed read or hash says nothing about the contents, so it is kept apart from a
    // difference: the update check clears its records only on DigestDiffers.
    if (!FileSha256(path, actual)) return DigestUnreadable;
    return memcmp(actual, expected, sizeof(actual)) == 0 ? DigestMatches : DigestDiffers;
}
