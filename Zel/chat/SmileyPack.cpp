/*
 * Loads a folder of GIF smilies on a thread of its own, turns their frames into device bitmaps,
 * draws them, and holds the one pack that the program's windows share. The constructor starts
 * Load, which builds pictures, codes and index in locals and swaps them in under the lock; the
 * getters take the same lock and give empty results until then. The globals that loader threads
 * may read are atomics, while the list of watchers has no lock and belongs to the user-interface
 * thread. SetSmileyPackInUse tells the watchers in two steps around the change, so that cells of
 * the old pack can go before cells of the new one are made.
 */
#include "Zel/chat/SmileyPack.h"

#include "Zel/chat/smiley/SmileyPackLoad.h"
#include "Zel/shell/helpers/FileHelpers.h"
#include "ZELCommon/StdText.h"
#include "ZELCommon/ZELArray.h"
#include "ZELCommon/ZELPath.h"
#include "ZELCommon/ZELWMUI_HiDpi.h"

#include <algorithm>
#include <cstdlib>

namespace {

std::atomic<HANDLE> LoaderGate{nullptr};
// Not owned, and a pack's destructor does not clear it: set another pack, or null, before the one
// in use is destroyed.
std::atomic<CSmileyPack*> PackInUse{nullptr};
std::atomic<bool> Scaling{false};
std::atomic<int> CellsLeft{0};
std::vector<SmileyPackInUseWatcher*> Watchers;  // user-interface thread only

// Walks a copy, since a callback that watches or unwatches would upset a loop over the list
// itself. Each watcher is looked up again just before its call, so one removed by an earlier
// callback is skipped; one added meanwhile is not told this time.
template <typename Tell> void TellWatchers(Tell tell)
{
    // A watcher may come or go while told.
    std::vector<SmileyPackInUseWatcher*> now = Watchers;
    for (SmileyPackInUseWatcher* watcher : now)
        if (std::find(Watchers.begin(), Watchers.end(), watcher) != Watchers.end()) tell(watcher);
}

// The division is done in doubles, so parts of a millisecond are kept: 25,000 ticks at 10,000,000
// a second give 2.5.
double Milliseconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return double(to.QuadPart - from.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

LARGE_INTEGER Now()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now;
}

// The magnitude is scaled and the sign put back, so that an offset rounds alike on both sides of
// zero. At 144 dpi, 5 gives (720 + 48) / 96 = 8 and -5 gives -8; rounding -720 in the same formula
// would give -7.
int Scale(int value, bool scale, int dpi)
{
    if (!scale) return value;
    int scaled = UI::HIDPI_Scale(std::abs(value), dpi);
    return value < 0 ? -scaled : scaled;
}

}  // namespace

CAnimatedPicture::CAnimatedPicture(std::unique_ptr<SmileyPicture> decoded) : picture(std::move(decoded))
{
    // The accessors use picture without a test, so a null one is replaced by an empty picture.
    if (!picture) picture.reset(new SmileyPicture);
    MakeBitmaps();
}

CAnimatedPicture::CAnimatedPicture(const CZELString& path, const std::vector<CZELString>& codes)
    : picture(new SmileyPicture)
{
    picture->path = path;
    picture->codes = codes;
    LoadSmileyFrames(*picture);
    MakeBitmaps();
}

CAnimatedPicture::~CAnimatedPicture()
{
    for (HBITMAP bitmap : bitmaps)
        if (bitmap) DeleteObject(bitmap);
}

void CAnimatedPicture::MakeBitmaps()
{
    // One slot for each frame, null until its bitmap is made, so that an index means the same
    // frame in both lists even when a frame is skipped below.
    bitmaps.assign(picture->frames.size(), nullptr);
    if (bitmaps.empty()) return;
    HDC screen = GetDC(nullptr);
    for (size_t i = 0; i < picture->frames.size(); ++i) {
        const SmileyFrame& frame = picture->frames[i];
        if (frame.width <= 0 || frame.height <= 0 || frame.pixels.empty()) continue;
        // The bitmap has the screen's colour format, so the pixels are converted once here and not
        // at each paint.
        HBITMAP bitmap = CreateCompatibleBitmap(screen, frame.width, frame.height);
        if (!bitmap) continue;
        // 32-bit pixels need no colour table, so nothing past the pixels is ever read.
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = frame.width;
        info.bmiHeader.biHeight = -frame.height;  // rows top first
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        // SetDIBits returns the number of rows it set. With fewer than the frame has, the bitmap
        // is dropped and the slot stays null, which the paint order takes into account.
        if (SetDIBits(screen, bitmap, 0, UINT(frame.height), frame.pixels.data(), &info, DIB_RGB_COLORS) != frame.height) {
            DeleteObject(bitmap);
            continue;
        }
        bitmaps[i] = bitmap;
    }
    ReleaseDC(nullptr, screen);
}

std::vector<int> CAnimatedPicture::Delays() const
{
    std::vector<int> delays;
    for (const SmileyFrame& frame : picture->frames) delays.push_back(frame.delay);
    return delays;
}

HBITMAP CAnimatedPicture::FrameBitmap(int index) const
{
    return index >= 0 && size_t(index) < bitmaps.size() ? bitmaps[size_t(index)] : nullptr;
}

SIZE CAnimatedPicture::GetSize(bool scale, int dpiX, int dpiY) const
{
    return SIZE{Scale(picture->width, scale, dpiX), Scale(picture->height, scale, dpiY)};
}

SIZE CAnimatedPicture::GetSize() const
{
    // Setting and densities are read at each call, so a change applies to the next measure without
    // the bitmaps being made again.
    return GetSize(SmileyScaling(), g_HIDPI_LogPixelsX, g_HIDPI_LogPixelsY);
}

void CAnimatedPicture::Paint(int n, HDC dc, int x, int y, bool scale, int dpiX, int dpiY) const
{
    if (picture->frames.empty() || !dc) return;
    // The test tells the paint order which frames have a bitmap. The frames it lists are drawn one
    // over another, so the later ones end on top.
    std::vector<int> order =
        SmileyPaintOrder(picture->frames, n, [this](int i) { return FrameBitmap(i) != nullptr; });
    if (order.empty()) return;
    HDC memory = CreateCompatibleDC(dc);
    if (!memory) return;
    HGDIOBJ old = nullptr;
    for (int index : order) {
        const SmileyFrame& frame = picture->frames[size_t(index)];
        HGDIOBJ previous = SelectObject(memory, FrameBitmap(index));
        // The first SelectObject gives the memory DC's own bitmap. It is put back after the loop,
        // so that no bitmap of the picture is still selected when the DC is deleted.
        if (!old) old = previous;
        int left = x + Scale(frame.left, scale, dpiX), top = y + Scale(frame.top, scale, dpiY);
        int width = Scale(frame.width, scale, dpiX), height = Scale(frame.height, scale, dpiY);
        // TransparentBlt stretches by itself, so only frames without a key colour need the choice
        // between StretchBlt and BitBlt.
        if (frame.transparentColor != CLR_INVALID)
            TransparentBlt(dc, left, top, width, height, memory, 0, 0, frame.width, frame.height,
                           UINT(frame.transparentColor));
        else if (scale)
            StretchBlt(dc, left, top, width, height, memory, 0, 0, frame.width, frame.height, SRCCOPY);
        else
            BitBlt(dc, left, top, width, height, memory, 0, 0, SRCCOPY);
    }
    if (old) SelectObject(memory, old);
    DeleteDC(memory);
}

void CAnimatedPicture::Paint(int n, HDC dc, int x, int y) const
{
    Paint(n, dc, x, y, SmileyScaling(), g_HIDPI_LogPixelsX, g_HIDPI_LogPixelsY);
}

CSmileyPack::CSmileyPack()
    : observer(nullptr), loading(false), stop(false), stopEvent(nullptr), loader(nullptr),
      life(std::make_shared<SmileyPackLife>())
{
}

CSmileyPack::CSmileyPack(const CZELString& name, SmileyPackObserver* observer, const CZELString& root)
    : name(name), observer(observer), loading(true), stop(false), stopEvent(nullptr), loader(nullptr),
      life(std::make_shared<SmileyPackLife>())
{
    CZELString base = root.IsEmpty() ? CZELPath::AppDir() + CZELPath::SmiliesDir() : root;
    folder = base + name + CZELPath::Sep();
    // Manual reset, so once set it stays set, even when the loader comes to wait for it only
    // later.
    stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The thread may run before the constructor returns, so all that Load reads is set by now.
    loader = CreateThread(nullptr, 0, LoadThread, this, 0, nullptr);
    // Without a thread the pack reads as an empty one that has ended loading, and the observer is
    // not told.
    if (!loader) loading = false;
}

CSmileyPack::~CSmileyPack()
{
    if (loader) {
        // The flag goes before the event, so a loader woken from its wait at the gate finds it
        // set.
        stop.store(true);
        if (stopEvent) SetEvent(stopEvent);
        // The loader takes the lock only briefly and never waits for this thread.
        WaitForSingleObject(loader, INFINITE);
        CloseHandle(loader);
    }
    if (stopEvent) CloseHandle(stopEvent);
    // The cells share this record, so it outlasts the pack for those that remain. Their number at
    // this moment goes into the total.
    life->gone.store(true);
    CellsLeft += life->cells.load();
}

DWORD WINAPI CSmileyPack::LoadThread(void* self)
{
    static_cast<CSmileyPack*>(self)->Load();
    return 0;
}

void CSmileyPack::Load()
{
    SmileyLoadTimings spent;
    LARGE_INTEGER start = Now();
    CZELArray<CZELString> files;
    ListFiles(folder, CZELString(L"*.gif"), files);
    LARGE_INTEGER listed = Now();
    spent.listing = Milliseconds(start, listed);

    std::vector<std::unique_ptr<SmileyPicture>> decoded;
    bool complete = !stop.load() && LoadSmileyPictures(folder, files, decoded, &stop);
    LARGE_INTEGER done = Now();
    spent.decoding = Milliseconds(listed, done);

    std::vector<std::unique_ptr<CAnimatedPicture>> list;
    std::vector<std::vector<std::wstring>> table;
    // Entry i of table holds the codes of entry i of list. The codes are read before the picture
    // is moved away.
    for (std::unique_ptr<SmileyPicture>& picture : decoded) {
        if (stop.load()) break;
        std::vector<std::wstring> pictureCodes;
        for (const CZELString& code : picture->codes) pictureCodes.push_back(Wide(code));
        table.push_back(pictureCodes);
        list.emplace_back(new CAnimatedPicture(std::move(picture)));
    }
    spent.bitmaps = Milliseconds(done, Now());
    // The index is built from table before table is swapped into the pack, and outside the lock,
    // so readers do not wait for it.
    SmileyCodeIndex index(table);

    HANDLE gate = LoaderGate.load();
    // Without a stop event the gate is passed by, as the destructor would have no way to end this
    // wait.
    if (gate && stopEvent && !stop.load()) {
        HANDLE waits[2] = {stopEvent, gate};
        WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    }
    // Stop may have come during the loop or the wait: a list cut short is not handed over.
    if (stop.load()) complete = false;
    {
        CZELLock hold(lock);
        if (complete) {
            smilies.swap(list);
            codes.swap(table);
            std::swap(codeIndex, index);
        }
        timings = spent;
        // Set after a failed or stopped load too: the pack then reads as empty, not as still
        // loading.
        loading = false;
    }
    // Called outside the lock, so the pack can be read at once. The destructor waits for this
    // thread, so an observer that waited for the destroying thread would hang both.
    if (complete && observer) observer->OnSmileyPackLoaded(this);
}

bool CSmileyPack::IsLoading() const
{
    CZELLock hold(lock);
    return loading;
}

bool CSmileyPack::IsLoaded() const
{
    CZELLock hold(lock);
    return !loading && !smilies.empty();
}

int CSmileyPack::GetCount() const
{
    CZELLock hold(lock);
    return loading ? 0 : int(smilies.size());
}

const CAnimatedPicture* CSmileyPack::GetSmiley(int n) const
{
    CZELLock hold(lock);
    if (loading || n < 0 || size_t(n) >= smilies.size()) return nullptr;
    return smilies[size_t(n)].get();
}

CZELString CSmileyPack::GetCode(int n, int code) const
{
    const CAnimatedPicture* picture = GetSmiley(n);
    if (!picture || code < 0 || size_t(code) >= picture->Codes().size()) return CZELString();
    return picture->Codes()[size_t(code)];
}

const std::vector<std::vector<std::wstring>>& CSmileyPack::CodeTable() const
{
    // Gives a reference to return while loading. A caller that kept it would go on seeing no codes
    // after the hand-over and has to ask again.
    static const std::vector<std::vector<std::wstring>> none;
    CZELLock hold(lock);
    return loading ? none : codes;
}

const SmileyCodeIndex& CSmileyPack::CodeIndex() const
{
    static const SmileyCodeIndex none;
    CZELLock hold(lock);
    return loading ? none : codeIndex;
}

SmileyLoadTimings CSmileyPack::Timings() const
{
    CZELLock hold(lock);
    return timings;
}

bool CSmileyPack::WaitLoaded(DWORD milliseconds) const
{
    if (!loader) return true;
    // Waits for the thread's end and not for the loading flag, so when this gives true the
    // observer's call is over too.
    return WaitForSingleObject(loader, milliseconds) == WAIT_OBJECT_0;
}

void CSmileyPack::SetLoaderGate(HANDLE gate)
{
    LoaderGate.store(gate);
}

CSmileyPack& SmileyPackInUse()
{
    static CSmileyPack empty;
    CSmileyPack* pack = PackInUse.load();
    return pack ? *pack : empty;
}

void SetSmileyPackInUse(CSmileyPack* pack)
{
    CSmileyPack* old = PackInUse.load();
    // Told while the old pack is still the one in use, so watchers can let go of its cells first.
    // Setting the same pack again tells nobody; setting null tells only of the going.
    if (old && old != pack) TellWatchers([](SmileyPackInUseWatcher* watcher) { watcher->OnSmileyPackGoing(); });
    PackInUse.store(pack);
    if (pack && pack != old) TellWatchers([](SmileyPackInUseWatcher* watcher) { watcher->OnSmileyPackReady(); });
}

void AnnounceSmileyPackInUseLoaded()
{
    TellWatchers([](SmileyPackInUseWatcher* watcher) { watcher->OnSmileyPackReady(); });
}

void WatchSmileyPackInUse(SmileyPackInUseWatcher* watcher)
{
    // A watcher is held once however often it is added, so a single removal is enough. It must be
    // removed before it is destroyed, as the list holds bare pointers.
    if (watcher && std::find(Watchers.begin(), Watchers.end(), watcher) == Watchers.end()) Watchers.push_back(watcher);
}

void UnwatchSmileyPackInUse(SmileyPackInUseWatcher* watcher)
{
    Watchers.erase(std::remove(Watchers.begin(), Watchers.end(), watcher), Watchers.end());
}

int SmileyCellsLeftByTheirPack()
{
    return CellsLeft.load();
}

bool SmileyScaling()
{
    return Scaling.load();
}

void SetSmileyScaling(bool scale)
{
    Scaling.store(scale);
}
