#include "Handheld/BubblePicture.h"

#include <wincodec.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Holds a COM interface and releases it.
template <typename T>
struct ComRef {
    T* p = nullptr;
    ~ComRef()
    {
        if (p) p->Release();
    }
    T* operator->() const { return p; }
};

// COM on this thread for the scope, when it was not there already.
struct ComScope {
    HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ~ComScope()
    {
        if (SUCCEEDED(result)) CoUninitialize();
    }
    // Already there in another model serves as well.
    bool Usable() const { return SUCCEEDED(result) || result == RPC_E_CHANGED_MODE; }
};

// True when path is on a local disk: not on a network drive, and no device that an old name in any
// folder reaches ("C:\x\COM1" is the serial port).
bool OnLocalDisk(const std::wstring& path)
{
    wchar_t full[MAX_PATH * 2];
    const DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH * 2, full, nullptr);
    if (length < 3 || length >= MAX_PATH * 2 || full[0] == L'\\' || full[1] != L':') return false;
    const wchar_t root[] = {full[0], L':', L'\\', 0};
    const UINT type = GetDriveTypeW(root);
    return type == DRIVE_FIXED || type == DRIVE_REMOVABLE || type == DRIVE_RAMDISK || type == DRIVE_CDROM;
}

// The file's bytes when it is a disk file of at most kMaxFileBytes; false otherwise.
bool ReadSmallFile(const std::wstring& path, std::vector<BYTE>* bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size = {};
    bool ok = GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &size) && size.QuadPart > 0 &&
              size.QuadPart <= LONGLONG(BubblePicture::kMaxFileBytes);
    if (ok) {
        bytes->resize(size_t(size.QuadPart));
        DWORD read = 0;
        ok = ReadFile(file, bytes->data(), DWORD(bytes->size()), &read, nullptr) && read == bytes->size();
    }
    CloseHandle(file);
    return ok;
}

// The first frame of the image in bytes as premultiplied pixels; false when it is none or too large.
bool Decode(const std::vector<BYTE>& bytes, std::vector<uint32_t>* pixels, int* width, int* height)
{
    ComScope com;
    if (!com.Usable()) return false;
    ComRef<IWICImagingFactory> factory;
    ComRef<IWICStream> stream;
    ComRef<IWICBitmapDecoder> decoder;
    ComRef<IWICBitmapFrameDecode> frame;
    ComRef<IWICFormatConverter> converter;
    UINT w = 0, h = 0;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                reinterpret_cast<void**>(&factory.p))) ||
        FAILED(factory->CreateStream(&stream.p)) ||
        FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()), DWORD(bytes.size()))) ||
        FAILED(factory->CreateDecoderFromStream(stream.p, nullptr, WICDecodeMetadataCacheOnDemand, &decoder.p)) ||
        FAILED(decoder->GetFrame(0, &frame.p)) || FAILED(frame->GetSize(&w, &h)))
        return false;
    // The size is checked before a pixel is decoded.
    if (w == 0 || h == 0 || w > BubblePicture::kMaxSide || h > BubblePicture::kMaxSide) return false;
    pixels->resize(size_t(w) * h);
    if (FAILED(factory->CreateFormatConverter(&converter.p)) ||
        FAILED(converter->Initialize(frame.p, GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0,
                                     WICBitmapPaletteTypeCustom)) ||
        FAILED(converter->CopyPixels(nullptr, w * 4, w * h * 4, reinterpret_cast<BYTE*>(pixels->data()))))
        return false;
    *width = int(w);
    *height = int(h);
    return true;
}

// A top-down 32-bit bitmap of the pixels, or null.
HBITMAP MakeBitmap(const std::vector<uint32_t>& pixels, int width, int height)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits || pixels.size() != size_t(width) * height) {
        if (bitmap) DeleteObject(bitmap);
        return nullptr;
    }
    memcpy(bits, pixels.data(), pixels.size() * 4);
    return bitmap;
}

// Each of to pixels along a line of from: the from pixels it covers and how much of each, measured
// where a to pixel is from long and a from pixel to long (so one to pixel's weights add up to from).
struct Cover {
    int first;
    std::vector<int> weights;
};

std::vector<Cover> Covers(int from, int to)
{
    std::vector<Cover> covers(static_cast<size_t>(to));
    for (int d = 0; d < to; ++d) {
        // The to pixel spans [d * from, (d + 1) * from) and from pixel s spans [s * to, (s + 1) * to).
        const long long begin = (long long)d * from, end = (long long)(d + 1) * from;
        Cover& cover = covers[size_t(d)];
        cover.first = int(begin / to);
        for (long long s = cover.first; s * to < end && s < from; ++s)
            cover.weights.push_back(int(std::min(end, (s + 1) * to) - std::max(begin, s * to)));
    }
    return covers;
}

}  // namespace

namespace BubblePicture {

SIZE FitInto(int width, int height, int side)
{
    if (width <= 0 || height <= 0 || side <= 0) return SIZE{0, 0};
    // The longer side fills the square.
    if (width >= height) return SIZE{side, std::max(1, int((long long)height * side / width))};
    return SIZE{std::max(1, int((long long)width * side / height)), side};
}

std::vector<uint32_t> Scale(const std::vector<uint32_t>& pixels, int width, int height, int toWidth, int toHeight)
{
    if (width <= 0 || height <= 0 || toWidth <= 0 || toHeight <= 0 || pixels.size() != size_t(width) * height)
        return std::vector<uint32_t>();
    if (toWidth == width && toHeight == height) return pixels;
    const std::vector<Cover> across = Covers(width, toWidth), down = Covers(height, toHeight);
    // Rows first: each channel's sum over what a new pixel covers, width times its average.
    std::vector<uint64_t> rows(size_t(height) * toWidth * 4, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < toWidth; ++x) {
            const Cover& cover = across[size_t(x)];
            uint64_t* sum = &rows[(size_t(y) * toWidth + x) * 4];
            for (size_t i = 0; i < cover.weights.size(); ++i) {
                const uint32_t pixel = pixels[size_t(y) * width + size_t(cover.first) + i];
                for (int c = 0; c < 4; ++c) sum[c] += uint64_t((pixel >> (8 * c)) & 0xFF) * cover.weights[i];
            }
        }
    std::vector<uint32_t> out(size_t(toWidth) * toHeight);
    const uint64_t whole = uint64_t(width) * height;
    for (int y = 0; y < toHeight; ++y)
        for (int x = 0; x < toWidth; ++x) {
            const Cover& cover = down[size_t(y)];
            uint64_t sum[4] = {0, 0, 0, 0};
            for (size_t i = 0; i < cover.weights.size(); ++i)
                for (int c = 0; c < 4; ++c)
                    sum[c] += rows[((size_t(cover.first) + i) * toWidth + x) * 4 + size_t(c)] * cover.weights[i];
            uint32_t pixel = 0;
            for (int c = 0; c < 4; ++c) pixel |= uint32_t((sum[c] + whole / 2) / whole) << (8 * c);
            out[size_t(y) * toWidth + x] = pixel;
        }
    return out;
}

void Picture::Draw(HDC dc, const RECT& box) const
{
    const int boxWidth = box.right - box.left, boxHeight = box.bottom - box.top;
    if (boxWidth <= 0 || boxHeight <= 0) return;
    // Made to the box's size when loaded; should the box differ, as large as fits.
    const SIZE fit = width <= boxWidth && height <= boxHeight ? SIZE{width, height}
                                                              : FitInto(width, height, std::min(boxWidth, boxHeight));
    const int w = fit.cx, h = fit.cy;
    HDC source = CreateCompatibleDC(dc);
    if (!source) return;
    HGDIOBJ old = SelectObject(source, bitmap);
    const BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(dc, box.left + (boxWidth - w) / 2, box.top + (boxHeight - h) / 2, w, h, source, 0, 0, width, height,
               blend);
    SelectObject(source, old);
    DeleteDC(source);
}

std::unique_ptr<Picture> Load(const std::wstring& path, int side)
{
    std::vector<BYTE> bytes;
    if (path.empty() || side <= 0 || !OnLocalDisk(path) || !ReadSmallFile(path, &bytes)) return nullptr;
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    if (!Decode(bytes, &pixels, &width, &height)) return nullptr;
    const SIZE fit = FitInto(width, height, side);
    HBITMAP bitmap = MakeBitmap(Scale(pixels, width, height, fit.cx, fit.cy), fit.cx, fit.cy);
    if (!bitmap) return nullptr;
    return std::unique_ptr<Picture>(new Picture(bitmap, fit.cx, fit.cy));
}

}  // namespace BubblePicture
