// Skin pictures from PNG files: the file read whole and decoded by PngDecode into a 32-bit bitmap of
// premultiplied pixels, upright. Anything that fails leaves the picture empty.
#pragma once

#include "Zel/core/skin/SkinPicture.h"
#include "Zel/shell/skin/PngDecode.h"

#include <cstdint>
#include <vector>

// The largest PNG file read: far above any skin picture within ZelPngMaxPixels.
const unsigned kMaxSkinFileBytes = 64u * 1024 * 1024;

// No bound on a picture's pixels beyond the decoder's own.
const long long kAnySkinPictureBytes = -1;

// Fills picture from the PNG file at path (the CSkinImageSet loader). A picture whose pixels would
// take more than maxBytes (four a pixel) stays empty, found so from the header alone.
void LoadSkinPicture(const wchar_t* path, CSkinPicture& picture, long long maxBytes = kAnySkinPictureBytes);
// Fills picture from PNG bytes; false (picture empty) when they do not decode or are too large.
bool LoadSkinPictureFromBytes(const unsigned char* data, size_t size, CSkinPicture& picture,
                              long long maxBytes = kAnySkinPictureBytes);

// Decoded pixels in memory.
struct DecodedPng {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<uint8_t> pixels;  // BGRA premultiplied
};
// A ZelPngResult. Rows top-down, or bottom-up as a DIB of positive height holds them. A picture of
// more than maxBytes of pixels gives ZelPngNoMemory before they are decoded.
int DecodePng(const unsigned char* data, size_t size, DecodedPng& out, bool bottomUp = true,
              long long maxBytes = kAnySkinPictureBytes);
