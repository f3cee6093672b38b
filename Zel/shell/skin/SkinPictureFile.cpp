/*
 * Turns a PNG file or its bytes into a bitmap for a picture. LoadSkinPicture reads the file and
 * hands it to LoadSkinPictureFromBytes, which decodes through DecodePng and makes the bitmap from
 * the pixels. DecodePng gives the C decoder AllocateVector as its source of room, and the byte
 * limit is applied there.
 */
#include "Zel/shell/skin/SkinPictureFile.h"

#include "Zel/shell/helpers/FileHelpers.h"

#include <memory>
#include <new>

namespace {

struct Room {
    DecodedPng& out;
    long long maxBytes;
};

unsigned char* AllocateVector(void* context, unsigned width, unsigned height)
{
    const Room& room = *static_cast<Room*>(context);
    DecodedPng& out = room.out;
    // A negative maxBytes means no limit; 100 by 50 pixels take 20000 bytes, so a limit of 19999
    // refuses them.
    if (room.maxBytes >= 0 && (long long)width * height * 4 > room.maxBytes) return nullptr;
    try {
        out.pixels.assign(size_t(width) * height * 4, 0);
    } catch (const std::bad_alloc&) {
        // The exception must not pass through the C frames of the decoder and libpng.
        return nullptr;
    }
    return out.pixels.data();
}

}  // namespace

int DecodePng(const unsigned char* data, size_t size, DecodedPng& out, bool bottomUp, long long maxBytes)
{
    out = DecodedPng();
    Room room{out, maxBytes};
    int result = ZelPngDecode(data, size, bottomUp ? 1 : 0, AllocateVector, &room, &out.width, &out.height);
    // A failure part way through the rows leaves the vector allocated, so it is emptied here.
    if (result != ZelPngOk) out = DecodedPng();
    return result;
}

bool LoadSkinPictureFromBytes(const unsigned char* data, size_t size, CSkinPicture& picture, long long maxBytes)
{
    picture.Free();
    DecodedPng decoded;
    if (DecodePng(data, size, decoded, false, maxBytes) != ZelPngOk) return false;
    // A 32-bit bitmap made from the rows (top-down, four bytes a pixel, so every row is aligned)
    // blends like a DIB section at a fraction of its cost to make and to free.
    picture.bitmap = CreateBitmap(int(decoded.width), int(decoded.height), 1, 32, decoded.pixels.data());
    if (!picture.bitmap) return false;
    picture.width = int(decoded.width);
    picture.height = int(decoded.height);
    return true;
}

void LoadSkinPicture(const wchar_t* path, CSkinPicture& picture, long long maxBytes)
{
    picture.Free();
    unsigned size = 0;
    std::unique_ptr<unsigned char[]> data(ReadWholeFile(path, &size, kMaxSkinFileBytes));
    if (data) LoadSkinPictureFromBytes(data.get(), size, picture, maxBytes);
}
