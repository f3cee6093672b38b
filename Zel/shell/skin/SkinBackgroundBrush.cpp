#include "Zel/shell/skin/SkinBackgroundBrush.h"

#include "Zel/core/skin/SkinImageSet.h"

namespace {

const COLORREF kBackdrop = RGB(255, 255, 255);

// The picture's pixels hold their colours multiplied by alpha: as a pattern they would show a
// transparent part black. Laid over white first, it paints as a skin without the picture would
// where it is transparent.
HBITMAP OverBackdrop(HBITMAP picture)
{
    BITMAP info = {};
    if (!GetObjectW(picture, sizeof info, &info) || info.bmWidth <= 0 || info.bmHeight <= 0) return nullptr;
    HBITMAP opaque = CreateBitmap(info.bmWidth, info.bmHeight, 1, 32, nullptr);
    HDC target = CreateCompatibleDC(nullptr);
    HDC source = CreateCompatibleDC(nullptr);
    bool made = false;
    if (opaque && target && source) {
        HGDIOBJ previousTarget = SelectObject(target, opaque);
        HGDIOBJ previousSource = SelectObject(source, picture);
        RECT area = {0, 0, info.bmWidth, info.bmHeight};
        HBRUSH backdrop = CreateSolidBrush(kBackdrop);
        if (backdrop) {
            FillRect(target, &area, backdrop);
            DeleteObject(backdrop);
            BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
            made = AlphaBlend(target, 0, 0, info.bmWidth, info.bmHeight, source, 0, 0, info.bmWidth, info.bmHeight,
                              blend) != FALSE;
        }
        SelectObject(source, previousSource);
        SelectObject(target, previousTarget);
    }
    if (source) DeleteDC(source);
    if (target) DeleteDC(target);
    if (!made && opaque) {
        DeleteObject(opaque);
        opaque = nullptr;
    }
    return opaque;
}

}  // namespace

bool SkinBackgroundBrush::Create(CSkinImageSet& images)
{
    // The picture tiled over any area is what its own pattern brush paints: no screen-sized copy of
    // it is made. A skin without the picture paints white.
    images.LoadEntry(BackgroundPicture);
    HBITMAP picture = images.GetBitmap(BackgroundPicture);
    HBITMAP opaque = picture ? OverBackdrop(picture) : nullptr;
    // The brush keeps its own copy of the pattern: the set's may go, and with it the room its
    // pixels took from the other pictures (it is loaded again should it be drawn by index).
    brush = opaque ? CreatePatternBrush(opaque) : CreateSolidBrush(kBackdrop);
    if (opaque) DeleteObject(opaque);
    images.Unload(BackgroundPicture);
    return brush != nullptr;
}

bool SkinBackgroundBrush::Rebuild(CSkinImageSet& images)
{
    Destroy();
    return Create(images);
}

void SkinBackgroundBrush::Destroy()
{
    if (brush) DeleteObject(brush);
    brush = nullptr;
}

HBITMAP MakeSkinBackgroundBitmap(HBRUSH brush, HWND window)
{
    RECT client;
    if (!GetClientRect(window, &client) || client.right <= 0 || client.bottom <= 0) return nullptr;
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    HDC windowDc = GetDC(window);
    if (!windowDc) return nullptr;
    HBITMAP bitmap = CreateCompatibleBitmap(windowDc, client.right, client.bottom);
    HDC memory = CreateCompatibleDC(windowDc);
    if (bitmap && memory) {
        HGDIOBJ previous = SelectObject(memory, bitmap);
        SetBrushOrgEx(memory, -origin.x, -origin.y, nullptr);
        FillRect(memory, &client, brush ? brush : HBRUSH(GetStockObject(WHITE_BRUSH)));
        SelectObject(memory, previous);
    }
    if (memory) DeleteDC(memory);
    ReleaseDC(window, windowDc);
    return bitmap;
}
