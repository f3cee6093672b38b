/*
 * Animates every registered element from one shared one-shot timer. Registering puts an element in
 * the schedule, a new group arms the timer, each tick advances the frames and arms the next wait,
 * and removing the last element destroys the window. A cell element ties its registration to its
 * own lifetime and shares the pack's life record, which tells it when the picture can no longer be
 * used.
 */
#include "Zel/chat/AnimatedPictureWnd.h"

#include "Zel/chat/SmileyPack.h"

namespace {

const wchar_t kClassName[] = L"ZELAnimatedPictureWnd";

HWND Animator = nullptr;
AnimationSchedule Groups;

void Arm(int period)
{
    // Setting the same id again replaces the pending wait. A negative period is raised to 0, since
    // the cast would turn -1 into 4294967295 ms.
    if (Animator) SetTimer(Animator, kAnimationTimerId, UINT(period < 0 ? 0 : period), nullptr);
}

LRESULT CALLBACK AnimatorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_TIMER && wParam == kAnimationTimerId) {
        // A window timer repeats until killed; stopping it here makes each wait single, with its
        // length taken from Tick.
        KillTimer(window, kAnimationTimerId);
        int next = Groups.Tick();
        // An owner may have unregistered the last element while being told.
        if (Animator == window) Arm(next);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool CreateAnimator()
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass = {};
    // The class outlives the window, so a later first registration finds it and only makes the
    // window.
    if (!GetClassInfoW(instance, kClassName, &windowClass)) {
        windowClass.lpfnWndProc = AnimatorProc;
        windowClass.hInstance = instance;
        windowClass.lpszClassName = kClassName;
        if (!RegisterClassW(&windowClass)) return false;
    }
    Animator = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    return Animator != nullptr;
}

}  // namespace

namespace AnimatedPictureWnd {

bool Register(AnimatedElement* element, const CAnimatedPicture* picture)
{
    if (!element || !picture || picture->FrameCount() < 2) return false;
    AnimationSchedule::RegisterResult result = Groups.Register(element, picture->Delays());
    if (result == AnimationSchedule::Refused) return false;
    if (!Animator && !CreateAnimator()) {
        // The element joined the schedule before the window was tried, so it is taken out again:
        // false must leave nothing registered.
        Groups.Unregister(element);
        return false;
    }
    if (result == AnimationSchedule::NewGroup) Arm(Groups.Period());
    return true;
}

void Unregister(AnimatedElement* element)
{
    if (Groups.Unregister(element) && Animator) {
        DestroyWindow(Animator);
        Animator = nullptr;
    }
}

void StartAnimationTimer()
{
    Arm(Groups.Period());
}

void StopAnimationTimer()
{
    if (Animator) KillTimer(Animator, kAnimationTimerId);
}

HWND Window()
{
    return Animator;
}

const AnimationSchedule& Schedule()
{
    return Groups;
}

}  // namespace AnimatedPictureWnd

CSmileyCellElement::CSmileyCellElement(const CSmileyPack& pack, int smiley, IAnimatedElementOwner* owner)
    : AnimatedElement(smiley, owner), picture(pack.GetSmiley(smiley)), life(pack.Life()), registered(false)
{
    ++life->cells;
    registered = AnimatedPictureWnd::Register(this, picture);
}

CSmileyCellElement::~CSmileyCellElement()
{
    if (registered) AnimatedPictureWnd::Unregister(this);
    --life->cells;
}

const CAnimatedPicture* CSmileyCellElement::Picture() const
{
    return life->gone.load() ? nullptr : picture;
}

SIZE CSmileyCellElement::Size() const
{
    const CAnimatedPicture* shown = Picture();
    return shown ? shown->GetSize() : SIZE{0, 0};
}

void CSmileyCellElement::Paint(HDC dc, int x, int y) const
{
    if (const CAnimatedPicture* shown = Picture()) shown->Paint(Frame(), dc, x, y);
}
