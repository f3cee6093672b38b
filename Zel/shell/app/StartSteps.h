// StartSteps: when each step of the program's start ended, read on the performance counter, so the
// start-up benchmark can say which step a slower start grew in. A mark costs one counter read and
// no allocation; marks beyond MaxSteps are dropped.
#pragma once

#include <windows.h>

class StartSteps {
public:
    enum { MaxSteps = 24 };
    // The name of the mark the start sets once the main window has painted, where it paints.
    static constexpr const wchar_t* FirstPaint = L"first paint";
    struct Step {
        const wchar_t* name;  // a literal: marks keep the pointer
        LONGLONG counter;     // QueryPerformanceCounter when the step ended
    };

    void Mark(const wchar_t* name)
    {
        if (count >= MaxSteps) return;
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        steps[count++] = Step{name, now.QuadPart};
    }
    int Count() const { return count; }
    const Step& At(int index) const { return steps[index]; }

private:
    Step steps[MaxSteps] = {};
    int count = 0;
};
