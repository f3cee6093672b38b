#include "Handheld/NotificationBubble.h"

#include "Handheld/BubbleHtml.h"
#include "Handheld/BubblePicture.h"
#include "Handheld/Notification.h"
#include "Handheld/ShellDrawing.h"

#include <algorithm>
#include <map>
#include <memory>

namespace {

const wchar_t kClassName[] = L"HandheldNotificationBubble";
const int kWidth = 240;  // at 96 dpi
const int kMargin = 4;
const int kIconSize = 16;
const int kKeyHeight = 22;

NotificationBubble::Content g_content;
HWND g_window = nullptr;
// Each content shown gets a serial of its own. A tap acts only where it began: on the same key of
// the same content (a close timer may put another sender's message in the bubble between the
// finger landing and lifting).
unsigned g_serial = 0;
struct Press {
    bool down;
    unsigned serial;
    int key;
} g_press = {false, 0, -1};
// A bubble that takes another's place (over it, or just after it went) is not yet read: a pen
// landing on it within HandheldReplacedBubbleBlindMs was aimed at the one before, which the user
// was reading, and would open or hide a message seen only for an instant. It is ignored.
ULONGLONG g_shownAt = 0;
bool g_replacedOther = false;  // the bubble showing took another's place
ULONGLONG g_goneAt = 0;        // when the last bubble went, 0 while none has
NotificationBubble::Clock g_clock = nullptr;

ULONGLONG Now()
{
    return g_clock ? g_clock() : GetTickCount64();
}

bool JustReplacedAnother()
{
    return g_replacedOther && Now() - g_shownAt < HandheldReplacedBubbleBlindMs;
}

HFONT g_font = nullptr;
HFONT g_boldFont = nullptr;

int Scale(int value)
{
    return (value * ShellDrawing::ScreenDpi() + 48) / 96;
}

void MakeFonts()
{
    if (g_font) return;
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    LOGFONTW font = {};
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) font = metrics.lfMessageFont;
    else wcscpy(font.lfFaceName, L"Tahoma");
    font.lfHeight = -Scale(12);
    font.lfWeight = FW_NORMAL;
    g_font = CreateFontIndirectW(&font);
    font.lfWeight = FW_BOLD;
    g_boldFont = CreateFontIndirectW(&font);
}

// One segment of the body where it is drawn.
struct Placed {
    RECT rect;
    bool image;
    std::wstring text;  // an image's src
    bool bold;
    COLORREF color;
};

int LineHeight(HDC dc)
{
    HGDIOBJ old = SelectObject(dc, g_boldFont);
    TEXTMETRICW metrics = {};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    return metrics.tmHeight;
}

// An image's side in a line lineHeight high: less a pixel above and below.
int PictureSide(int lineHeight)
{
    return lineHeight - 2;
}

// The pictures of the bubble that shows, by path, read when it is shown; null where a file gave
// none. At most kMaxPictures different files are read for one bubble.
const size_t kMaxPictures = 16;
std::map<std::wstring, std::unique_ptr<BubblePicture::Picture>> g_pictures;
int g_pictureLoads = 0;

// Reads the pictures the body names, each made a picture's size in the bubble's line.
void LoadPictures()
{
    g_pictures.clear();
    HDC screen = GetDC(nullptr);
    const int side = PictureSide(LineHeight(screen));
    ReleaseDC(nullptr, screen);
    for (const BubbleHtml::Run& run : BubbleHtml::Parse(g_content.html.c_str(), 0)) {
        if (run.kind != BubbleHtml::RunImage) continue;
        const std::wstring path = BubbleHtml::LocalPicturePath(run.text);
        if (path.empty() || g_pictures.count(path)) continue;
        if (g_pictures.size() >= kMaxPictures) break;
        ++g_pictureLoads;
        g_pictures[path] = BubblePicture::Load(path, side);
    }
}

// The picture an image's src shows, or null for its square.
const BubblePicture::Picture* PictureFor(const std::wstring& src)
{
    auto found = g_pictures.find(BubbleHtml::LocalPicturePath(src));
    return found == g_pictures.end() ? nullptr : found->second.get();
}

// The body's segments inside width, from top 0; the height they take. With room above 0 only the
// lines that fit in it are laid out (a long message would otherwise make a bubble taller than the
// screen, its keys out of reach, and every paint lay out all of it); when some were left out, the
// last line shown ends with an ellipsis.
std::vector<Placed> LayoutBody(HDC dc, const std::vector<BubbleHtml::Run>& runs, int width, int room, int* height)
{
    std::vector<Placed> placed;
    int lineHeight = LineHeight(dc);
    int x = 0, y = 0;
    size_t lineStart = 0;
    bool lineCentred = false;
    bool full = false;  // another line would not fit
    auto endLine = [&]() {
        if (lineCentred && placed.size() > lineStart) {
            int used = placed.back().rect.right;
            int shift = std::max(0, (width - used) / 2);
            for (size_t i = lineStart; i < placed.size(); ++i) OffsetRect(&placed[i].rect, shift, 0);
        }
        lineStart = placed.size();
        x = 0;
        y += lineHeight;
        lineCentred = false;
        full = room > 0 && y + lineHeight > room;
    };
    bool cut = false;
    for (const BubbleHtml::Run& run : runs) {
        if (full) {
            cut = true;
            break;
        }
        if (run.kind == BubbleHtml::RunBreak) {
            endLine();
            continue;
        }
        lineCentred = lineCentred || run.center;
        if (run.kind == BubbleHtml::RunImage) {
            const int side = PictureSide(lineHeight);
            if (x > 0 && x + side > width) endLine();
            if (full) {
                cut = true;
                break;
            }
            placed.push_back({{x + 1, y + 1, x + 1 + side, y + 1 + side}, true, run.text, false, run.color});
            x += side + 2;
            continue;
        }
        HGDIOBJ old = SelectObject(dc, run.bold ? g_boldFont : g_font);
        size_t at = 0;
        while (at < run.text.size()) {
            // One word with the blanks after it.
            size_t end = run.text.find_first_of(L" \t", at);
            end = end == std::wstring::npos ? run.text.size() : run.text.find_first_not_of(L" \t", end);
            if (end == std::wstring::npos) end = run.text.size();
            std::wstring word = run.text.substr(at, end - at);
            SIZE size = {};
            GetTextExtentPoint32W(dc, word.c_str(), int(word.size()), &size);
            if (x > 0 && x + size.cx > width) {
                endLine();
                if (full) {
                    cut = true;
                    break;
                }
                lineCentred = run.center;
            }
            // A word wider than a whole line (a long address or link) is broken where the line ends.
            if (size.cx > width) {
                int fit = 0;
                GetTextExtentExPointW(dc, word.c_str(), int(word.size()), width, &fit, nullptr, &size);
                if (fit > 1 && fit < int(word.size()) && IS_HIGH_SURROGATE(word[size_t(fit) - 1])) --fit;
                if (fit < 1) fit = 1;
                end = at + size_t(fit);
                word.resize(size_t(fit));
                GetTextExtentPoint32W(dc, word.c_str(), int(word.size()), &size);
            }
            placed.push_back({{x, y, x + size.cx, y + lineHeight}, false, word, run.bold, run.color});
            x += size.cx;
            at = end;
        }
        SelectObject(dc, old);
        if (cut) break;
    }
    if (cut) {
        // The last line shown makes room for the ellipsis at its end.
        const int lastTop = y - lineHeight;
        HGDIOBJ old = SelectObject(dc, g_font);
        SIZE ellipsis = {};
        GetTextExtentPoint32W(dc, L"\x2026", 1, &ellipsis);
        SelectObject(dc, old);
        while (!placed.empty() && placed.back().rect.top >= lastTop && placed.back().rect.right + ellipsis.cx > width)
            placed.pop_back();
        const int left = !placed.empty() && placed.back().rect.top >= lastTop ? int(placed.back().rect.right) : 0;
        placed.push_back({{left, lastTop, left + ellipsis.cx, lastTop + lineHeight}, false, L"\x2026", false,
                          GetSysColor(COLOR_INFOTEXT)});
    } else if (x > 0 || placed.size() > lineStart) {
        endLine();
    }
    *height = y;
    return placed;
}

struct Geometry {
    RECT title;
    RECT icon;
    RECT body;
    std::vector<RECT> keys;
    SIZE size;
};

// The client width and height the place the bubble stands in leaves it; 0 for no limit.
int g_roomWidth = 0;
int g_roomHeight = 0;

Geometry Measure(HDC dc, std::vector<Placed>* body)
{
    Geometry g = {};
    int width = Scale(kWidth), margin = Scale(kMargin), icon = Scale(kIconSize);
    if (g_roomWidth > 0 && width > g_roomWidth) width = g_roomWidth;
    int header = std::max(icon, LineHeight(dc)) + 2 * margin;
    g.icon = {margin, (header - icon) / 2, margin + icon, (header - icon) / 2 + icon};
    g.title = {2 * margin + icon, 0, width - margin, header};
    int keyHeight = Scale(kKeyHeight);
    int count = int(g_content.keys.size());
    // At least one line of the body, however small the place.
    int room = 0;
    if (g_roomHeight > 0) room = std::max(1, g_roomHeight - header - 2 * margin - (count ? keyHeight : 0));
    int bodyHeight = 0;
    std::vector<Placed> segments =
        LayoutBody(dc, BubbleHtml::Parse(g_content.html.c_str(), GetSysColor(COLOR_INFOTEXT)), width - 2 * margin,
                   room, &bodyHeight);
    g.body = {margin, header + margin, width - margin, header + margin + bodyHeight};
    for (Placed& segment : segments) OffsetRect(&segment.rect, g.body.left, g.body.top);
    if (body) *body = segments;
    int keysTop = g.body.bottom + margin;
    for (int i = 0; i < count; ++i) {
        int left = width * i / count, right = width * (i + 1) / count;
        g.keys.push_back({left, keysTop, right, keysTop + keyHeight});
    }
    g.size = {width, keysTop + (count ? keyHeight : 0)};
    return g;
}

void Paint(HWND window)
{
    PAINTSTRUCT paint;
    HDC target = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);
    {
        ShellDrawing::BufferedPaint buffer(target, client);
        HDC dc = buffer.Get();
        std::vector<Placed> body;
        Geometry g = Measure(dc, &body);
        ShellDrawing::Fill(dc, client, COLOR_INFOBK);
        if (g_content.icon)
            DrawIconEx(dc, g.icon.left, g.icon.top, g_content.icon, g.icon.right - g.icon.left,
                       g.icon.bottom - g.icon.top, 0, nullptr, DI_NORMAL);
        SetBkMode(dc, TRANSPARENT);
        HGDIOBJ old = SelectObject(dc, g_boldFont);
        SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
        DrawTextW(dc, g_content.title.c_str(), int(g_content.title.size()), &g.title,
                  DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
        RECT rule = {0, g.title.bottom - 1, client.right, g.title.bottom};
        ShellDrawing::Fill(dc, rule, COLOR_WINDOWFRAME);
        for (const Placed& segment : body) {
            if (segment.image) {
                if (const BubblePicture::Picture* picture = PictureFor(segment.text)) {
                    picture->Draw(dc, segment.rect);
                    continue;
                }
                HBRUSH brush = CreateSolidBrush(segment.color);
                FrameRect(dc, &segment.rect, brush);
                DeleteObject(brush);
                continue;
            }
            SelectObject(dc, segment.bold ? g_boldFont : g_font);
            SetTextColor(dc, segment.color);
            RECT rect = segment.rect;
            DrawTextW(dc, segment.text.c_str(), int(segment.text.size()), &rect, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
        }
        SelectObject(dc, g_font);
        for (size_t i = 0; i < g.keys.size(); ++i) {
            ShellDrawing::Fill(dc, g.keys[i], COLOR_BTNFACE);
            ShellDrawing::Frame(dc, g.keys[i], COLOR_WINDOWFRAME);
            ShellDrawing::Text(dc, g.keys[i], g_content.keys[i].title.c_str(), COLOR_BTNTEXT, DT_CENTER);
        }
        SelectObject(dc, old);
    }
    EndPaint(window, &paint);
}

int KeyAt(HWND window, POINT point)
{
    HDC dc = GetDC(window);
    Geometry g = Measure(dc, nullptr);
    ReleaseDC(window, dc);
    for (size_t i = 0; i < g.keys.size(); ++i)
        if (PtInRect(&g.keys[i], point)) return int(i);
    return -1;
}

LRESULT CALLBACK BubbleProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(window); return 0;
    case WM_LBUTTONDOWN:
        if (JustReplacedAnother()) {
            g_press = {false, g_serial, -1};
            return 0;
        }
        g_press = {true, g_serial, KeyAt(window, POINT{short(LOWORD(lParam)), short(HIWORD(lParam))})};
        return 0;
    case WM_LBUTTONUP: {
        const Press press = g_press;
        g_press.down = false;
        int key = KeyAt(window, POINT{short(LOWORD(lParam)), short(HIWORD(lParam))});
        if (key >= 0 && press.down && press.serial == g_serial && press.key == key) NotificationBubble::PressKey(key);
        return 0;
    }
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

bool RegisterBubbleClass()
{
    static bool registered = false;
    if (registered) return true;
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = BubbleProc;
    windowClass.hInstance = ShellDrawing::LayerModule();
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kClassName;
    registered = RegisterClassW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    return registered;
}

// Sized to the content, at the bottom right of the sink's window while that shows (the program's
// window, which on a device is the screen), else of the work area; never wider than that place.
// Of a window partly off the screen, the part on it counts.
void Place()
{
    RECT work = {0, 0, 640, 480};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT area = work;
    // The sink's top window, or the window that owns it (a hidden window the program owns).
    HWND owner = g_content.sink ? GetAncestor(g_content.sink, GA_ROOTOWNER) : nullptr;
    RECT window = {};
    if (owner && IsWindowVisible(owner) && !IsIconic(owner) && GetWindowRect(owner, &window) &&
        !IntersectRect(&area, &window, &work))
        area = work;
    RECT border = {0, 0, 0, 0};
    const DWORD style = DWORD(GetWindowLongW(g_window, GWL_STYLE)), exStyle = DWORD(GetWindowLongW(g_window, GWL_EXSTYLE));
    AdjustWindowRectEx(&border, style, FALSE, exStyle);
    g_roomWidth = (area.right - area.left) - (border.right - border.left);
    g_roomHeight = (area.bottom - area.top) - (border.bottom - border.top);
    HDC dc = GetDC(g_window);
    Geometry g = Measure(dc, nullptr);
    ReleaseDC(g_window, dc);
    RECT frame = {0, 0, g.size.cx, g.size.cy};
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    int width = frame.right - frame.left, height = frame.bottom - frame.top;
    int top = area.bottom - height;
    if (top < area.top) top = area.top;
    SetWindowPos(g_window, HWND_TOPMOST, area.right - width, top, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

}  // namespace

namespace NotificationBubble {

void Show(const Content& content)
{
    const ULONGLONG now = Now();
    g_replacedOther = Window() || (g_goneAt && now - g_goneAt < HandheldReplacedBubbleBlindMs);
    g_shownAt = now;
    g_content = content;
    ++g_serial;
    MakeFonts();
    LoadPictures();
    if (!g_window || !IsWindow(g_window)) {
        if (!RegisterBubbleClass()) return;
        g_window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, kClassName, L"",
                                   WS_POPUP | WS_BORDER, 0, 0, 1, 1, nullptr, nullptr, ShellDrawing::LayerModule(),
                                   nullptr);
        if (!g_window) return;
    }
    Place();
    ShowWindow(g_window, SW_SHOWNOACTIVATE);
    InvalidateRect(g_window, nullptr, FALSE);
}

void SetIcon(HICON icon)
{
    g_content.icon = icon;
    if (g_window) InvalidateRect(g_window, nullptr, FALSE);
}

void Hide()
{
    if (Window()) g_goneAt = Now();
    if (g_window && IsWindow(g_window)) DestroyWindow(g_window);
    g_window = nullptr;
    g_content = Content();
    ++g_serial;
    g_pictures.clear();
}

HWND Window()
{
    return g_window && IsWindow(g_window) ? g_window : nullptr;
}

int PictureLoads()
{
    return g_pictureLoads;
}

void SetClock(Clock clock)
{
    g_clock = clock;
}

bool PressKey(int index)
{
    if (!Window() || index < 0 || index >= int(g_content.keys.size())) return false;
    // Sent, not posted: the sink learns of the key while the bubble it was pressed on still stands.
    // A posted command would be read after whatever was waiting in the queue (a message arriving
    // in the same instant), which may have put another notification in its place. The sink may
    // take the bubble down meanwhile: nothing here is used afterwards.
    if (g_content.sink)
        SendNotifyMessageW(g_content.sink, WM_COMMAND, WPARAM(g_content.keys[size_t(index)].command), 0);
    return true;
}

}  // namespace NotificationBubble
