// The picture the notification bubble draws for an "<img>" (internal to the layer): the first frame
// of a local image file, decoded by the system's imaging component (WIC), fitted to the bubble's
// picture size and kept as a 32-bit bitmap with its transparency. A file that is missing, too big,
// no image or not on a local disk gives no picture; the bubble draws its square instead. The size
// arithmetic is pure and exported for the layer's tests.
#pragma once

#include "Handheld/HandheldApi.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace BubblePicture {

// At most this much of a file is read (a smiley is a few hundred bytes): a bigger file is refused
// before it is read, so a huge one never stalls the window's thread.
const DWORD kMaxFileBytes = 64 * 1024;
// And a picture at most this many pixels on a side (it is drawn a line high anyway).
const UINT kMaxSide = 256;

// The size of a width x height picture made as large as fits in a side x side square, its aspect
// kept; at least one pixel each way.
HANDHELD_API SIZE FitInto(int width, int height, int side);

// Premultiplied 0xAARRGGBB pixels of width x height (rows top to bottom) scaled to toWidth x
// toHeight, each new pixel the average of the area it covers, so a face made smaller keeps its
// eyes and edges.
HANDHELD_API std::vector<uint32_t> Scale(const std::vector<uint32_t>& pixels, int width, int height, int toWidth,
                                         int toHeight);

class Picture {
public:
    Picture(HBITMAP bitmap, int width, int height) : bitmap(bitmap), width(width), height(height) {}
    ~Picture() { DeleteObject(bitmap); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    // Draws the picture centred in box, over what is there.
    void Draw(HDC dc, const RECT& box) const;

private:
    HBITMAP bitmap;  // top-down, premultiplied alpha
    int width;
    int height;
};

// The picture of the local file at path (as BubbleHtml::LocalPicturePath gives it), fitted into a
// side x side square, or null.
std::unique_ptr<Picture> Load(const std::wstring& path, int side);

}  // namespace BubblePicture
