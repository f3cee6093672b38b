/*
 * Turns decoded GIF frames into 32-bit pixels and works out which of them to stack to show a given
 * frame. Loading decodes the file, converts frames within the budgets and records for each one the
 * frame that lies beneath it. Painting later follows those links down from the wanted frame,
 * reverses the result and draws it bottom first. The links are indexes into the same frame list,
 * so that list must stay an unbroken run from frame 0.
 */
#include "Zel/chat/smiley/SmileyPicture.h"

#include "Zel/chat/gif/ZELWMSmile_GifLoad.h"

#include <new>

namespace {

const int kDisposeNone = 0;
const int kDisposeKeep = 1;
const int kDisposeBackground = 2;
const int kDisposePrevious = 3;

uint32_t PixelWord(const RGBQUAD& c)
{
    return (uint32_t(c.rgbRed) << 16) | (uint32_t(c.rgbGreen) << 8) | c.rgbBlue;
}

// A COLORREF keeps red in its low byte, so it is reordered to match the palette overload; only
// then can the key be compared with stored pixels.
uint32_t PixelWord(COLORREF c)
{
    return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}

SmileyFrame MakeFrame(const GifFrame& decoded, int index, int previousDisposal)
{
    SmileyFrame frame;
    frame.left = decoded.left;
    frame.top = decoded.top;
    frame.width = decoded.width;
    frame.height = decoded.height;
    frame.delay = decoded.delay < kSmileyMinDelay ? kSmileyMinDelay : decoded.delay;
    frame.baseFrame = SmileyBaseFrame(index, previousDisposal);
    const RGBQUAD* palette = decoded.Palette();
    // The transparent index becomes its colour, because palette indexes are not kept once the
    // pixels are made.
    if (decoded.transparentIndex >= 0) {
        const RGBQUAD& key = palette[decoded.transparentIndex];
        frame.transparentColor = RGB(key.rgbRed, key.rgbGreen, key.rgbBlue);
    }
    // Every byte value has a table entry: the table holds 256.
    frame.pixels.resize(size_t(decoded.width) * size_t(decoded.height));
    uint32_t* out = frame.pixels.data();
    for (int y = 0; y < decoded.height; ++y) {
        const unsigned char* row = decoded.Row(y);
        for (int x = 0; x < decoded.width; ++x) *out++ = PixelWord(palette[row[x]]);
    }
    return frame;
}

}  // namespace

// Frame 3 after disposal 1 is drawn over 2, after disposal 3 over 1, and after disposal 2 alone.
// Frame 0 has no predecessor, so its previousDisposal is ignored and it gets -1.
int SmileyBaseFrame(int index, int previousDisposal)
{
    int disposal = index == 0 ? kDisposeBackground : previousDisposal;
    if (disposal == kDisposeNone) disposal = kDisposeKeep;
    if (disposal == kDisposePrevious && index <= 1) disposal = kDisposeBackground;
    if (disposal == kDisposeKeep) return index - 1;
    if (disposal == kDisposePrevious) return index - 2;
    return -1;
}

long long SmileyPixelBytes(const SmileyPicture& picture)
{
    long long bytes = 0;
    for (const SmileyFrame& frame : picture.frames) bytes += (long long)(frame.pixels.size() * sizeof(uint32_t));
    return bytes;
}

void MakeSmileyFrames(const GifImage& image, SmileyPicture& picture, long long budget, int frameBudget)
{
    picture.frames.clear();
    picture.width = picture.height = 0;
    long long left = budget;
    try {
        const int count = image.Count() < frameBudget ? image.Count() : frameBudget;
        for (int i = 0; i < count; ++i) {
            const GifFrame& decoded = *image.frames[size_t(i)];
            // Checked before the pixels are had: a frame of the decoder's largest size that ends at
            // once costs the file a few bytes and would cost 64 MB here.
            long long bytes = (long long)decoded.width * decoded.height * (long long)sizeof(uint32_t);
            // Stops instead of skipping: a gap would shift later frames and make their baseFrame
            // point at the wrong ones.
            if (bytes > left) break;
            picture.frames.push_back(MakeFrame(decoded, i, i > 0 ? image.frames[size_t(i) - 1]->disposal : 0));
            left -= bytes;
        }
    } catch (const std::bad_alloc&) {
        // The frames made so far stay, as after a frame past the budget.
    }
    if (picture.frames.empty()) return;
    picture.width = image.width;
    picture.height = image.height;
}

bool LoadSmileyFrames(SmileyPicture& picture, long long budget, int frameBudget)
{
    GifImage image;
    LoadGif(image, picture.path.GetBuffer() ? picture.path.GetBuffer() : L"");
    MakeSmileyFrames(image, picture, budget, frameBudget);
    return !picture.frames.empty();
}

// With base frames -1, 0, 1, 1, asking for frame 3 collects 3, 1, 0 and returns 0, 1, 3; frame 2
// is left out.
std::vector<int> SmileyPaintOrder(const std::vector<SmileyFrame>& frames, int n,
                                  const std::function<bool(int)>& drawable)
{
    std::vector<int> order;
    if (frames.empty()) return order;
    int last = int(frames.size()) - 1;
    int current = n < 0 ? 0 : n > last ? last : n;
    // Walked from the top down; each step moves to a lower index, so the walk ends.
    for (;;) {
        const SmileyFrame& frame = frames[size_t(current)];
        // A base must have a lower index than its frame; this is what makes the walk end whatever
        // baseFrame holds.
        bool hasBase = frame.baseFrame >= 0 && frame.baseFrame < current;
        if (drawable(current)) order.push_back(current);
        if (hasBase) {
            current = frame.baseFrame;
        } else if (!drawable(current) && current > 0 && frame.baseFrame < 0) {
            current = current - 1;
        } else {
            break;
        }
    }
    // Collected top first, but painting needs the bottom frame first.
    return std::vector<int>(order.rbegin(), order.rend());
}

std::vector<int> SmileyPaintOrder(const std::vector<SmileyFrame>& frames, int n)
{
    return SmileyPaintOrder(frames, n, [&frames](int i) { return !frames[size_t(i)].pixels.empty(); });
}

int ComposeSmileyFrame(const SmileyPicture& picture, int n, uint32_t* canvas, int canvasWidth, int canvasHeight)
{
    std::vector<int> order = SmileyPaintOrder(picture.frames, n);
    for (int index : order) {
        const SmileyFrame& frame = picture.frames[size_t(index)];
        bool keyed = frame.transparentColor != CLR_INVALID;
        uint32_t key = keyed ? PixelWord(frame.transparentColor) : 0;
        for (int y = 0; y < frame.height; ++y) {
            // Widened before adding, so a large offset cannot overflow int ahead of the clip test.
            long long cy = static_cast<long long>(frame.top) + y;
            if (cy < 0 || cy >= canvasHeight) continue;
            const uint32_t* source = frame.pixels.data() + size_t(y) * size_t(frame.width);
            uint32_t* target = canvas + size_t(cy) * size_t(canvasWidth);
            for (int x = 0; x < frame.width; ++x) {
                long long cx = static_cast<long long>(frame.left) + x;
                // Skipped key pixels leave the canvas as it is, so the frames beneath or the
                // background show through.
                if (cx < 0 || cx >= canvasWidth || (keyed && source[x] == key)) continue;
                target[cx] = source[x];
            }
        }
    }
    // Counts the frames in the paint order, including one clipped away entirely.
    return int(order.size());
}
