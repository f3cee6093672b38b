// Time from process start to the first paint of the main window: Zel (from a folder laid out as a
// user's, with its default skin and three test plug-ins, then with its own three network plug-ins)
// beside MinimalWindow.exe, which shows one
// painted window and nothing else, both started the same way and alternated. The paint is seen from
// outside: a pixel of the client area taking the colour the program paints there.
// Then the same start inside this process, step by step as the application marks them, so a start
// that grew says in which step: the process's own start (loading its modules) is left out there.
#include "Zel/shell/bench/ShellBenchmarks.h"

#include "Zel/core/bus/ServicesManager.h"
#include "Zel/shell/app/Application.h"
#include "Zel/shell/tests/ProgramFolder.h"
#include "ZELCommon/tests/RemoveTree.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

const int kRounds = 9;
const std::wstring kAfterThePaint = L"after the paint: ";

struct Program {
    std::wstring path;
    const wchar_t* windowClass;
    POINT probe;       // a client point the program paints
    COLORREF painted;  // its colour once painted
};

// Seconds from the start of the process to the probe's colour; negative when it never came.
double TimeToFirstPaint(const Program& program)
{
    std::wstring commandLine = L"\"" + program.path + L"\"";
    std::wstring folder = program.path.substr(0, program.path.rfind(L'\\') + 1);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    double start = BenchSeconds();
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                        &process))
        return -1;
    double painted = -1;
    HWND window = nullptr;
    while (BenchSeconds() - start < 20) {
        if (!window) window = FindWindowW(program.windowClass, nullptr);
        if (window) {
            HDC dc = GetDC(window);
            COLORREF pixel = dc ? GetPixel(dc, program.probe.x, program.probe.y) : CLR_INVALID;
            if (dc) ReleaseDC(window, dc);
            if (pixel == program.painted) {
                painted = BenchSeconds() - start;
                break;
            }
        }
        Sleep(1);
    }
    if (window) PostMessageW(window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return painted;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

BOOL QuietTray(DWORD, NOTIFYICONDATAW*)
{
    return TRUE;
}

// One step of the start and how long it took, in the order the steps ran.
struct StepTime {
    std::wstring name;
    double seconds;
};

// One start of the application in this process, with its plug-ins from protos: each step the
// application marks, the show, the first paint (the main window and its children painted at once)
// and the steps after it. Empty when no window came.
std::vector<StepTime> StartInProcess(const std::wstring& root, const std::wstring& protos)
{
    TestSupport::RemoveTree(root);
    CreateDirectoryW(root.c_str(), nullptr);
    std::vector<StepTime> times;
    {
        Services::CServicesManager bus;
        AppStartRecord start = {GetModuleHandleW(nullptr), L"ZELWM_APPLICATION_CLASS", L"ZEL PDA", SW_SHOW};
        AppPlace place;
        place.bus = &bus;
        place.settingsFile = (root + L"settings.zel").c_str();
        place.protosFolder = protos.c_str();
        place.historyFolder = (root + L"History\\").c_str();
        place.appFolder = root.c_str();
        LARGE_INTEGER frequency, begin, shown, painted;
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&begin);
        std::unique_ptr<CApplication> application(new CApplication(&start, place));
        application->SetTrayNotify(QuietTray);
        if (!InitInstance(*application, L"")) return times;
        QueryPerformanceCounter(&shown);
        RedrawWindow(application->GetMainWindow(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        QueryPerformanceCounter(&painted);
        const int before = application->StartTimeline().Count();
        application->CompleteStart();
        auto seconds = [&](LONGLONG from, LONGLONG to) { return double(to - from) / double(frequency.QuadPart); };
        LONGLONG last = begin.QuadPart;
        const StartSteps& steps = application->StartTimeline();
        // The first paint is the application's own where it paints during its start, else the one
        // after the window is shown.
        std::wstring prefix;
        for (int i = 0; i < before; ++i) {
            times.push_back({prefix + steps.At(i).name, seconds(last, steps.At(i).counter)});
            last = steps.At(i).counter;
            if (std::wstring(steps.At(i).name) == StartSteps::FirstPaint) prefix = kAfterThePaint;
        }
        times.push_back({prefix + L"window shown", seconds(last, shown.QuadPart)});
        times.push_back({prefix + (prefix.empty() ? L"first paint" : L"painted again"),
                         seconds(shown.QuadPart, painted.QuadPart)});
        last = painted.QuadPart;
        for (int i = before; i < steps.Count(); ++i) {
            times.push_back({kAfterThePaint + steps.At(i).name, seconds(last, steps.At(i).counter)});
            last = steps.At(i).counter;
        }
        // Posted by a start with no account (the preferences): not for a benchmark.
        MSG message;
        while (PeekMessageW(&message, application->GetMainWindow(), WM_APP, 0xBFFF, PM_REMOVE)) {
        }
        DestroyWindow(application->GetMainWindow());
        application.reset();
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
    TestSupport::RemoveTree(root);
    return times;
}

// The median of each step over rounds starts in this process, printed beside the whole.
void PrintSteps(const wchar_t* title, const std::wstring& root, const std::wstring& protos)
{
    std::vector<std::wstring> order;
    std::map<std::wstring, std::vector<double>> samples;
    std::vector<double> wholes;
    StartInProcess(root, protos);  // unmeasured: the plug-ins' first load is cold
    for (int round = 0; round < kRounds; ++round) {
        double whole = 0;
        for (const StepTime& step : StartInProcess(root, protos)) {
            if (!samples.count(step.name)) order.push_back(step.name);
            samples[step.name].push_back(step.seconds);
            if (step.name.compare(0, kAfterThePaint.size(), kAfterThePaint) != 0) whole += step.seconds;
        }
        if (whole > 0) wholes.push_back(whole);
    }
    std::printf("  %ls, in this process, median of %d:\n", title, kRounds);
    if (wholes.empty()) {
        std::printf("    no window (is there a display?)\n");
        return;
    }
    for (const std::wstring& name : order)
        std::printf("    %-56ls %8.2f ms\n", name.c_str(), Median(samples[name]) * 1000);
    std::printf("    %-56s %8.2f ms\n", "to the first paint, in all", Median(wholes) * 1000);
}

}  // namespace

void RunStartupBenchmark()
{
    std::wstring bin = ProgramFolder::Bin();
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring base = std::wstring(temp) + L"ZelStartupBench" + std::to_wstring(GetCurrentProcessId());
    // One folder with the three test plug-ins, one with the program's own three (the network
    // plug-ins and their language modules, as the build lays them out in "Protos\").
    const std::wstring tested = base + L"Test\\", shipped = base + L"Real\\";
    TestSupport::RemoveTree(tested);
    TestSupport::RemoveTree(shipped);
    if (!ProgramFolder::LayOut(tested, L"Order") || !ProgramFolder::LayOut(shipped, L"Missing") ||
        GetFileAttributesW((bin + L"Protos\\Wex\\Wex.dll").c_str()) == INVALID_FILE_ATTRIBUTES ||
        !CopyFileW((bin + L"MinimalWindow.exe").c_str(), (tested + L"MinimalWindow.exe").c_str(), FALSE)) {
        BenchFailed("Start-up: the program's files are not all built\n");
        return;
    }
    ProgramFolder::CopyTree(bin + L"Protos\\", shipped + L"Protos\\");

    const wchar_t* appClass = L"ZELWM_APPLICATION_CLASS";
    const COLORREF background = RGB(0xEA, 0xF2, 0xFA);
    Program withTests = {tested + L"Zel.exe", appClass, {12, 64}, background};
    Program withOwn = {shipped + L"Zel.exe", appClass, {12, 64}, background};
    Program minimal = {tested + L"MinimalWindow.exe", L"MinimalWindowClass", {12, 64}, RGB(0x20, 0x80, 0x40)};
    std::vector<double> testTimes, ownTimes, minimalTimes;
    // One of each first, unmeasured: the first start of a program under Wine loads its libraries cold.
    for (const Program* program : {&minimal, &withTests, &withOwn}) TimeToFirstPaint(*program);
    for (int round = 0; round < kRounds; ++round) {
        double m = TimeToFirstPaint(minimal);
        double t = TimeToFirstPaint(withTests);
        double o = TimeToFirstPaint(withOwn);
        if (m > 0) minimalTimes.push_back(m);
        if (t > 0) testTimes.push_back(t);
        if (o > 0) ownTimes.push_back(o);
    }
    std::printf("\nStart-up to the first paint, median of %d starts each:\n", kRounds);
    if (testTimes.empty() || ownTimes.empty() || minimalTimes.empty()) {
        std::printf("  no paint seen (is there a display?)\n");
    } else {
        double m = Median(minimalTimes), t = Median(testTimes), o = Median(ownTimes);
        std::printf("  %-44s %8.1f ms\n", "minimal Win32 window program", m * 1000);
        std::printf("  %-44s %8.1f ms  %5.2f x minimal\n", "Zel, three test plug-ins in Protos\\", t * 1000, t / m);
        std::printf("  %-44s %8.1f ms  %5.2f x minimal\n", "Zel, its Wex, Jabber and Dax in Protos\\", o * 1000, o / m);
    }
    std::printf("Start-up step by step (each step's time from the end of the one before):\n");
    PrintSteps(L"three test plug-ins", base + L"Steps\\", bin + L"PluginTrees\\Order\\Protos\\");
    PrintSteps(L"its Wex, Jabber and Dax", base + L"Steps\\", bin + L"Protos\\");
    TestSupport::RemoveTree(tested);
    TestSupport::RemoveTree(shipped);
}
