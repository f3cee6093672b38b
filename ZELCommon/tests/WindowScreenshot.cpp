/*
 * Reads window pixels through GDI into an Image and turns an Image into the bytes of a PNG file.
 * Both capture functions go through CopyArea, which blits into a memory bitmap and hands over the
 * pixels with the top byte cleared. EncodePng lays the pixels out as filter-0 rows, wraps them in
 * stored zlib blocks and frames the result in chunks, with Adler32 guarding the rows and Crc32
 * each chunk. SaveScreenshot chains the steps: capture, path, encode, write. Nothing is kept
 * between calls, and failures come back as false.
 */
#include "WindowScreenshot.h"

#include <cstdio>

namespace TestSupport {

namespace {

// The width x height pixels of source from (x, y).
bool CopyArea(HDC source, int x, int y, int width, int height, Image* out)
{
    HDC memory = CreateCompatibleDC(source);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // Either object may be missing here; the cleanup below tests each one separately, so a
    // half-finished setup releases what it got.
    bool ok = memory && bitmap && bits;
    if (ok) {
        HGDIOBJ previous = SelectObject(memory, bitmap);
        ok = BitBlt(memory, 0, 0, width, height, source, x, y, SRCCOPY) != 0;
        // GDI may batch drawing calls, so the blit has to be flushed before the bitmap's memory is
        // read directly.
        GdiFlush();
        if (ok) {
            out->width = width;
            out->height = height;
            // At 32 bits a pixel the rows need no padding, so the whole picture is one run of
            // width * height values.
            out->pixels.assign((const uint32_t*)bits, (const uint32_t*)bits + size_t(width) * height);
            // The fourth byte of a BI_RGB pixel carries no colour; clearing it lets pixels compare
            // equal to Rgb() values.
            for (uint32_t& pixel : out->pixels) pixel &= 0x00FFFFFF;
        }
        // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back
        // first.
        SelectObject(memory, previous);
    }
    if (bitmap) DeleteObject(bitmap);
    if (memory) DeleteDC(memory);
    return ok;
}

}  // namespace

bool CaptureWindow(HWND window, bool wholeWindow, Image* out)
{
    RECT area = {};
    if (wholeWindow) {
        GetWindowRect(window, &area);
        // A window DC has its origin at the window's own corner, so the screen rectangle is moved
        // to zero: (100,50)-(500,350) becomes (0,0)-(400,300).
        OffsetRect(&area, -area.left, -area.top);
    } else {
        GetClientRect(window, &area);
    }
    // Also catches a failed rectangle call, since area starts as all zeros.
    if (area.right <= 0 || area.bottom <= 0) return false;
    HDC source = wholeWindow ? GetWindowDC(window) : GetDC(window);
    if (!source) return false;
    const bool ok = CopyArea(source, 0, 0, area.right, area.bottom, out);
    ReleaseDC(window, source);
    return ok;
}

bool CaptureAsShown(HWND window, Image* out)
{
    RECT area = {};
    GetClientRect(window, &area);
    if (area.right <= 0 || area.bottom <= 0) return false;
    POINT origin = {0, 0};
    // The screen DC counts from the screen's origin, so the client corner must be translated
    // before copying.
    ClientToScreen(window, &origin);
    HDC screen = GetDC(nullptr);
    if (!screen) return false;
    const bool ok = CopyArea(screen, origin.x, origin.y, area.right, area.bottom, out);
    ReleaseDC(nullptr, screen);
    return ok;
}

uint32_t Crc32(const uint8_t* data, size_t length, uint32_t crc)
{
    // Undoing the final inversion lets an earlier result be passed in to continue over the next
    // piece. Zero starts a new CRC, and empty input returns crc unchanged.
    crc = ~crc;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        // The subtraction gives an all-ones mask when the low bit is set and zero otherwise, so
        // the polynomial is applied without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

uint32_t Adler32(const uint8_t* data, size_t length)
{
    uint32_t a = 1, b = 0;
    for (size_t i = 0; i < length; ++i) {
        // Reducing at each step keeps both sums below 65521, so each fits its 16-bit half of the
        // result.
        a = (a + data[i]) % 65521u;
        b = (b + a) % 65521u;
    }
    return (b << 16) | a;
}

namespace {

void PutBig32(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(uint8_t(value >> 24));
    out.push_back(uint8_t(value >> 16));
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

void PutChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data)
{
    // The length counts the data alone, while the CRC also covers the four type bytes. An empty
    // IEND thus has length 0 but still a CRC over its type.
    PutBig32(out, uint32_t(data.size()));
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBig32(out, Crc32(&out[start], out.size() - start));
}

}  // namespace

std::vector<uint8_t> EncodePng(const Image& image)
{
    // Rows of filter type 0 (none) followed by the RGB bytes.
    std::vector<uint8_t> raw;
    // One filter byte plus three bytes a pixel for each row: 200 x 200 gives 200 * 601 = 120200
    // bytes.
    raw.reserve(size_t(image.height) * (size_t(image.width) * 3 + 1));
    for (int y = 0; y < image.height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < image.width; ++x) {
            uint32_t pixel = image.At(x, y);
            raw.push_back(uint8_t(pixel >> 16));
            raw.push_back(uint8_t(pixel >> 8));
            raw.push_back(uint8_t(pixel));
        }
    }

    // A zlib stream of stored blocks, at most 65535 bytes each.
    std::vector<uint8_t> zlib = {0x78, 0x01};
    size_t offset = 0;
    // The body runs at least once, so even empty input gets the final block a deflate stream must
    // end with.
    do {
        size_t length = raw.size() - offset;
        if (length > 65535) length = 65535;
        bool last = offset + length == raw.size();
        // Bit 0 marks the last block and the two type bits stay 0 for stored; the rest of the byte
        // is padding up to the length field.
        zlib.push_back(last ? 1 : 0);
        zlib.push_back(uint8_t(length));
        zlib.push_back(uint8_t(length >> 8));
        // The length is repeated as its 16-bit complement, low byte first: 54665 is 0xD589,
        // written 89 D5 76 2A.
        zlib.push_back(uint8_t(~length));
        zlib.push_back(uint8_t(~length >> 8));
        zlib.insert(zlib.end(), raw.begin() + offset, raw.begin() + offset + length);
        offset += length;
    } while (offset < raw.size());
    PutBig32(zlib, Adler32(raw.data(), raw.size()));

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> header;
    PutBig32(header, uint32_t(image.width));
    PutBig32(header, uint32_t(image.height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter choice, no interlace
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", zlib);
    PutChunk(png, "IEND", {});
    return png;
}

bool WriteFileBytes(const std::wstring& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = _wfopen(path.c_str(), L"wb");
    if (!file) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first in the expression so that the file is closed even after a short write;
    // its own result reports data that failed on flushing.
    return fclose(file) == 0 && ok;
}

std::wstring ScreenshotPath(const wchar_t* name)
{
    wchar_t module[MAX_PATH] = L"";
    DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring folder(module, length);
    size_t slash = folder.find_last_of(L"\\/");
    folder = slash == std::wstring::npos ? std::wstring(L".") : folder.substr(0, slash);
    folder += L"\\screenshots";
    // The result is ignored because the folder may already exist; if it could not be made, opening
    // the file in it fails later.
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder + L"\\" + name;
}

bool SaveScreenshot(HWND window, bool wholeWindow, const wchar_t* name, std::wstring* savedPath)
{
    Image image;
    if (!CaptureWindow(window, wholeWindow, &image)) return false;
    std::wstring path = ScreenshotPath(name);
    // Set before writing, so the caller has the path even when the write fails, but not when the
    // capture does.
    if (savedPath) *savedPath = path;
    return WriteFileBytes(path, EncodePng(image));
}

}  // namespace TestSupport
