// The picture the notification bubble draws for an "<img>" (internal to the layer): the first frame
// of a local image file, decoded by the system's imaging component (WIC) and kept as a 32-bit
// bitmap with its transparency. A file that is missing, too big, no image or not on a local disk
// gives no picture; the bubble draws its square instead.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

namespace BubblePicture {

// At most this much of a file is read (a smiley is a few hundred bytes): a bigger file is refused
// before it is read, so a huge one never stalls the window's thread.
const DWORD kMaxFileBytes = 64 * 1024;
// And a picture at most this many pixels on a side (it is drawn a line high anyway).
const UINT kMaxSide = 256;

class Picture {
public:
    Picture(HBITMAP bitmap, int width, int height) : bitmap(bitmap), width(width), height(height) {}
    ~Picture() { DeleteObject(bitmap); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    // Draws the picture as large as fits in box, its aspect kept, centred, over what is there.
    void Draw(HDC dc, const RECT& box) const;

private:
    HBITMAP bitmap;  // top-down, premultiplied alpha
    int width;
    int height;
};

// The picture of the local file at path (as BubbleHtml::LocalPicturePath gives it), or null.
std::unique_ptr<Picture> Load(const std::wstring& path);

}  // namespace BubblePicture
