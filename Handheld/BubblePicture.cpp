#include "Handheld/BubblePicture.h"

#include <wincodec.h>

#include <algorithm>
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

// The first frame of the image in bytes as a top-down 32-bit premultiplied bitmap, or null.
HBITMAP Decode(const std::vector<BYTE>& bytes, int* width, int* height)
{
    ComScope com;
    if (!com.Usable()) return nullptr;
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
        return nullptr;
    // The size is checked before a pixel is decoded or a bitmap made.
    if (w == 0 || h == 0 || w > BubblePicture::kMaxSide || h > BubblePicture::kMaxSide) return nullptr;
    if (FAILED(factory->CreateFormatConverter(&converter.p)) ||
        FAILED(converter->Initialize(frame.p, GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0,
                                     WICBitmapPaletteTypeCustom)))
        return nullptr;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = LONG(w);
    info.bmiHeader.biHeight = -LONG(h);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap) return nullptr;
    if (!bits || FAILED(converter->CopyPixels(nullptr, w * 4, w * h * 4, static_cast<BYTE*>(bits)))) {
        DeleteObject(bitmap);
        return nullptr;
    }
    *width = int(w);
    *height = int(h);
    return bitmap;
}

}  // namespace

namespace BubblePicture {

void Picture::Draw(HDC dc, const RECT& box) const
{
    const int boxWidth = box.right - box.left, boxHeight = box.bottom - box.top;
    if (boxWidth <= 0 || boxHeight <= 0) return;
    // As large as fits, the aspect kept: the side that fills the box decides.
    int w = boxWidth, h = boxHeight;
    if (width * boxHeight > height * boxWidth) h = std::max(1, height * boxWidth / width);
    else w = std::max(1, width * boxHeight / height);
    HDC source = CreateCompatibleDC(dc);
    if (!source) return;
    HGDIOBJ old = SelectObject(source, bitmap);
    const BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(dc, box.left + (boxWidth - w) / 2, box.top + (boxHeight - h) / 2, w, h, source, 0, 0, width, height,
               blend);
    SelectObject(source, old);
    DeleteDC(source);
}

std::unique_ptr<Picture> Load(const std::wstring& path)
{
    std::vector<BYTE> bytes;
    if (path.empty() || !OnLocalDisk(path) || !ReadSmallFile(path, &bytes)) return nullptr;
    int width = 0, height = 0;
    HBITMAP bitmap = Decode(bytes, &width, &height);
    if (!bitmap) return nullptr;
    return std::unique_ptr<Picture>(new Picture(bitmap, width, height));
}

}  // namespace BubblePicture
