// Decoding the whole default skin: through the picture set (each picture read, decoded, premultiplied
// and made a bitmap under the set's lock) beside libpng alone on the same files. Each round
// decodes every picture once; rounds alternate, the median counts.
#include "Zel/shell/bench/ShellBenchmarks.h"

#include "Zel/core/skin/SkinImageSet.h"
#include "Zel/shell/skin/SkinPictureFile.h"
#include "Zel/shell/tests/ProgramFolder.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

// The function is compiled as C; without this linkage the linker would look for a C++ name.
extern "C" int DecodeWithLibpngAlone(const wchar_t* path);

namespace {

// Odd, so the median is a real sample: index 41 / 2 = 20 has 20 values on either side.
const int kRounds = 41;

// Takes a copy, so sorting leaves the caller's samples in order. The list must not be empty.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

void RunSkinDecodeBenchmark()
{
    std::wstring skins = ProgramFolder::Bin() + L"Skins\\";
    std::wstring skin = skins + L"ZEL PDA skin\\";
    std::vector<std::wstring> files;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((skin + L"*.png").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
        std::printf("Skin decoding: no default skin in %ls\n", skin.c_str());
        return;
    }
    // The first name came with FindFirstFileW, so it is stored before the next is asked for.
    do files.push_back(entry.cFileName);
    while (FindNextFileW(search, &entry));
    FindClose(search);

    CSkinImageSet set;
    set.SetLoader(LoadSkinPicture);
    set.SetSkin(skins.c_str(), L"ZEL PDA skin");
    // Starts with the built-in entries and grows to one past the highest index Acquire returns, so
    // the loops below reach every entry; an index of -1 would leave it as it is.
    int count = CSkinImageSet::BuiltInCount;
    for (const std::wstring& file : files) {
        int index = set.Acquire(file.c_str());
        if (index + 1 > count) count = index + 1;
    }

    std::vector<double> ours, alone;
    int failed = 0;
    for (int round = 0; round < kRounds; ++round) {
        double start = BenchSeconds();
        // Without unloading, later rounds would find the pictures already loaded; its cost counts
        // in the set's time.
        set.UnloadAll();
        for (int index = 0; index < count; ++index) set.LoadEntry(index);
        ours.push_back(BenchSeconds() - start);
        // Checked after the time is taken. Only an entry marked loaded but without a bitmap counts
        // as failed, and the sum runs over all rounds and both ways of decoding.
        for (int index = 0; index < count; ++index) failed += set.IsLoaded(index) && !set.GetBitmap(index);

        start = BenchSeconds();
        for (const std::wstring& file : files) failed += !DecodeWithLibpngAlone((skin + file).c_str());
        alone.push_back(BenchSeconds() - start);
    }
    double o = Median(ours), a = Median(alone);
    std::printf("\nDecoding the default skin (%d pictures), median of %d rounds:\n", int(files.size()), kRounds);
    std::printf("  %-34s %8.2f ms (%5.1f us a picture)\n", "libpng alone, file to memory", a * 1000,
                a * 1e6 / double(files.size()));
    std::printf("  %-34s %8.2f ms (%5.1f us a picture)\n", "picture set, file to bitmap", o * 1000,
                o * 1e6 / double(count));
    // Compares whole rounds, not the per-picture figures, whose divisors can differ: 12 ms against
    // 10 ms prints +20.0 %.
    std::printf("  %-34s %+7.1f %%\n", "our overhead", (o / a - 1) * 100);
    if (failed) BenchFailed("  %d pictures failed to decode\n", failed);
}
