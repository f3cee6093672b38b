/*
 * Counts calls to the C runtime's allocation functions by patching the import tables of loaded
 * modules. Install looks up the real functions in msvcrt.dll, then points the modules' import
 * slots at wrappers, which add to a shared counter while counting is on and pass the call through.
 * A wrapper may run on any thread as soon as its slot is changed, so the counter and the switch
 * are atomic and the real pointers are set first.
 */
#include "Jabber/bench/AllocationCounter.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

std::atomic<long long> Allocations{0};
std::atomic<bool> Counting{false};

typedef void* (*MallocFunction)(size_t);
typedef void* (*CallocFunction)(size_t, size_t);
typedef void* (*ReallocFunction)(void*, size_t);
MallocFunction RealMalloc = nullptr;
CallocFunction RealCalloc = nullptr;
ReallocFunction RealRealloc = nullptr;

void* CountingMalloc(size_t size)
{
    if (Counting.load(std::memory_order_relaxed)) ++Allocations;
    return RealMalloc(size);
}

void* CountingCalloc(size_t count, size_t size)
{
    if (Counting.load(std::memory_order_relaxed)) ++Allocations;
    return RealCalloc(count, size);
}

void* CountingRealloc(void* block, size_t size)
{
    // Each call counts as one allocation, whether it grows, shrinks or moves the block.
    if (Counting.load(std::memory_order_relaxed)) ++Allocations;
    return RealRealloc(block, size);
}

// Points module's import of msvcrt's name at replacement; true when it imports it and was changed.
bool Redirect(HMODULE module, const char* name, void* replacement)
{
    // A module that is not loaded gives a null handle, which makes Install return false if it
    // concerns malloc.
    if (!module) return false;
    BYTE* base = reinterpret_cast<BYTE*>(module);
    const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const IMAGE_NT_HEADERS* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!directory.VirtualAddress) return false;
    bool changed = false;
    for (const IMAGE_IMPORT_DESCRIPTOR* import =
             reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         import->Name; ++import) {
        if (_stricmp(reinterpret_cast<const char*>(base + import->Name), "msvcrt.dll") != 0) continue;
        // The two tables run in parallel: the loader overwrote the FirstThunk slots with
        // addresses, so the function names can only be read from OriginalFirstThunk.
        const IMAGE_THUNK_DATA* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + import->OriginalFirstThunk);
        IMAGE_THUNK_DATA* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            // An import by ordinal carries no name to compare.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const IMAGE_IMPORT_BY_NAME* byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), name) != 0) continue;
            DWORD old = 0;
            // The import slots may lie in a read-only page, where the write below would fault.
            if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old)) return false;
            slots->u1.Function = ULONG_PTR(replacement);
            // The old protection is put back; the call needs a valid pointer for its last
            // argument, so old is reused.
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
            changed = true;
        }
    }
    return changed;
}

}  // namespace

namespace AllocationCounter {

bool Install()
{
    HMODULE crt = GetModuleHandleW(L"msvcrt.dll");
    // A non-null RealMalloc marks an earlier call, and the imports are not walked again.
    if (!crt || RealMalloc) return RealMalloc != nullptr;
    RealMalloc = reinterpret_cast<MallocFunction>(reinterpret_cast<void*>(GetProcAddress(crt, "malloc")));
    RealCalloc = reinterpret_cast<CallocFunction>(reinterpret_cast<void*>(GetProcAddress(crt, "calloc")));
    RealRealloc = reinterpret_cast<ReallocFunction>(reinterpret_cast<void*>(GetProcAddress(crt, "realloc")));
    if (!RealMalloc || !RealCalloc || !RealRealloc) return false;
    bool all = true;
    for (HMODULE module : {GetModuleHandleW(nullptr), GetModuleHandleW(L"libstdc++-6.dll"), GetModuleHandleW(L"ZELCommon.dll")}) {
        // Each module imports malloc at least; calloc and realloc only where it uses them.
        all = Redirect(module, "malloc", reinterpret_cast<void*>(&CountingMalloc)) && all;
        // The result is ignored because a module without this import is no failure.
        Redirect(module, "calloc", reinterpret_cast<void*>(&CountingCalloc));
        Redirect(module, "realloc", reinterpret_cast<void*>(&CountingRealloc));
    }
    return all;
}

void Enable(bool on)
{
    // The total is not reset here, so a step's cost is the difference between two Count calls.
    Counting.store(on);
}

long long Count()
{
    return Allocations.load();
}

}  // namespace AllocationCounter
