// Interactive mode on Windows: the fly-over in a window of the system's own,
// with nothing but user32 and gdi32.
//
// The module's frame goes to the screen as it stands: a bottom-up DIB of
// 8-bit palette indices with a 256-entry colour table (the palette), which
// StretchDIBits scales into the largest centred 4:3 rectangle of the client
// area (picture/picture_rect.h) with COLORONCOLOR stretching, each pixel a sharp
// block; the rest of the client area is painted black. The process is DPI
// aware, so the client area is counted in physical pixels. The host's overlay
// (window/overlay.h: the marks, notices and keys) is laid over the same
// rectangle with AlphaBlend from a 32-bit DIB section; its pixels are opaque
// or clear, so they are premultiplied as they stand.
//
// Saves go to --output-dir, else the user's Pictures folder
// (window/output_folder.h); the window class carries the program's icon,
// resource 1 (cmake/windows_binaries.cmake).
//
// Everything that is not the window (the step rate, steering, pausing,
// recording, screenshots, the title's text) is WindowFlight's
// (window/window_flight.h). The arrow keys reach the module from the
// window's own state of them (key messages, forgotten when the window loses
// the focus), carried in each step so that recordings name them, and for the
// same reason the mouse steers through the window's messages. GDI cannot wait for the screen's
// refresh: frames are drawn as steps fall due, up to 70 a second.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "console/console.h"
#include "console/messages.h"
#include "files/atomic_file.h"
#include "files/make_folder.h"
#include "flights/flight_session.h"
#include "picture/palette.h"
#include "picture/picture_rect.h"
#include "terrainview/frame.h"
#include "window/analog_steering.h"
#include "window/interactive.h"
#include "window/key_bindings.h"
#include "window/output_folder.h"
#include "window/overlay.h"
#include "window/window_flight.h"

namespace flyover {
namespace {

constexpr DWORD kPausedWaitMs = 250;
constexpr int kMinimumWidth = 160;
constexpr int kMinimumHeight = 120;
constexpr wchar_t kClassName[] = L"flyover";
constexpr int kIconResource = 1;
// CreateWaitableTimerExW's flag for a timer that keeps to its due time within
// well under a millisecond (Windows 10 1803 on), where the system's wait
// timeouts round to its tick of about 15.6 ms, longer than a step.
constexpr DWORD kHighResolutionTimer = 0x00000002;

std::uint64_t Now() {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<std::uint64_t>(counter.QuadPart);
}

std::uint64_t TicksPerSecond() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<std::uint64_t>(frequency.QuadPart);
}

std::wstring Wide(const std::string& text) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (length <= 0) {
        return L"flyover";
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), length);
    wide.resize(static_cast<std::size_t>(length - 1));
    return wide;
}

// The 8-bit bottom-up DIB that the frame buffer already is.
struct FrameBitmapInfo {
    BITMAPINFOHEADER header;
    RGBQUAD colours[256];
};

// The window's input as steps: the arrow keys held in the window, and the
// mouse, while its left button is held, and its wheels through the analog
// steering. The window's messages set the state; NextStep reads it.
class Win32Steering final : public WindowSteering {
  public:
    Win32Steering() : analog_(kStepsPerSecond) {}

    FlightStep NextStep() override;
    void Reset() override {
        analog_.Reset();
        speedNotches = 0;
        turnNotches = 0;
    }
    void ForgetDeflection() override { analog_.Reset(); }

    HWND window = nullptr;
    KeySet keys;
    bool mouseSteering = false;
    int mouseX = 0;  // client coordinates
    int mouseY = 0;
    int speedNotches = 0;
    int turnNotches = 0;
    int wheelSpeed = 0;  // wheel rotation not yet a whole notch
    int wheelTurn = 0;

  private:
    AnalogSteering analog_;
};

FlightStep Win32Steering::NextStep() {
    double turn = 0.0;
    double speed = 0.0;
    if (mouseSteering && window != nullptr) {
        RECT client;
        GetClientRect(window, &client);
        const PictureOffset offset =
            OffsetFromCentre(FitPicture(client.right, client.bottom), mouseX, mouseY);
        turn = ShapeDeflection(offset.x, kMouseDeadZone);
        speed = ShapeDeflection(offset.y, kMouseDeadZone);
    }
    analog_.SetDeflection(turn, speed);
    analog_.AddNotches(speedNotches, turnNotches);
    speedNotches = 0;
    turnNotches = 0;
    const StepInputs inputs = analog_.Next();
    // Step(0, 0) is StepIdle; writing it so keeps recordings short.
    FlightStep step;
    if (inputs.turn != 0 || inputs.speed != 0 || keys != KeySet{}) {
        step.idle = false;
        step.turn = inputs.turn;
        step.speed = inputs.speed;
        step.keys = keys;
    }
    return step;
}

class Win32Window final : public WindowScreen {
  public:
    Win32Window(const InteractiveOptions& options, const Palette& palette, FlightSession& session,
                std::string outputFolder)
        : flight_(options, palette, session, *this, steering_, TicksPerSecond(), nullptr,
                  std::move(outputFolder)) {
        info_.header = BITMAPINFOHEADER{};
        info_.header.biSize = sizeof info_.header;
        info_.header.biWidth = tv::kScreenWidth;
        info_.header.biHeight = tv::kScreenHeight;  // positive: bottom-up
        info_.header.biPlanes = 1;
        info_.header.biBitCount = 8;
        info_.header.biCompression = BI_RGB;
        info_.header.biClrUsed = 256;
        for (std::size_t i = 0; i < 256; ++i) {
            info_.colours[i] = RGBQUAD{palette[i].b, palette[i].g, palette[i].r, 0};
        }
    }
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;
    ~Win32Window() override {
        if (window_ != nullptr) {
            DestroyWindow(window_);
        }
        if (timer_ != nullptr) {
            CloseHandle(timer_);
        }
        if (overlayDc_ != nullptr) {
            DeleteDC(overlayDc_);
        }
        if (overlayBitmap_ != nullptr) {
            DeleteObject(overlayBitmap_);
        }
    }

    bool Open(const std::string& title, std::string& error);
    int Run();

    void Show(const std::uint8_t* frame) override;
    void SetTitle(const std::string& title) override {
        SetWindowTextW(window_, Wide(title).c_str());
    }
    void SetOverlay(const std::uint32_t* pixels) override;

  private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM w, LPARAM l);
    LRESULT Handle(UINT message, WPARAM w, LPARAM l);
    // The mouse's messages: true with `result` for those it takes.
    bool HandleMouse(UINT message, WPARAM w, LPARAM l, LRESULT& result);
    void HandleKey(WPARAM key, LPARAM flags, bool down, bool system);
    void Paint(HDC dc);
    void ToggleFullscreen();
    void WaitForNextStep();
    void WaitForVideos();
    bool MakeOverlay();

    Win32Steering steering_;  // before flight_, which steers by it
    WindowFlight flight_;
    FrameBitmapInfo info_{};
    HWND window_ = nullptr;
    HANDLE timer_ = nullptr;  // a high-resolution timer, where there is one
    bool fullscreen_ = false;
    WINDOWPLACEMENT placement_{};
    LONG_PTR style_ = 0;
    HDC overlayDc_ = nullptr;  // holds overlayBitmap_
    HBITMAP overlayBitmap_ = nullptr;
    std::uint32_t* overlayPixels_ = nullptr;  // overlayBitmap_'s, top-down
    bool overlayShown_ = false;
};

// The overlay's bitmap: 32-bit, top-down, so that its words are the
// overlay's (0xAARRGGBB is BGRA in memory).
bool Win32Window::MakeOverlay() {
    if (overlayDc_ != nullptr) {
        return true;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = kOverlayWidth;
    info.bmiHeader.biHeight = -kOverlayHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    overlayBitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (overlayBitmap_ == nullptr) {
        return false;
    }
    overlayDc_ = CreateCompatibleDC(nullptr);
    if (overlayDc_ == nullptr) {
        DeleteObject(overlayBitmap_);
        overlayBitmap_ = nullptr;
        return false;
    }
    SelectObject(overlayDc_, overlayBitmap_);
    overlayPixels_ = static_cast<std::uint32_t*>(bits);
    return true;
}

void Win32Window::SetOverlay(const std::uint32_t* pixels) {
    overlayShown_ = pixels != nullptr && MakeOverlay();
    if (overlayShown_) {
        GdiFlush();
        std::copy(pixels, pixels + kOverlayWidth * kOverlayHeight, overlayPixels_);
    }
    InvalidateRect(window_, nullptr, FALSE);
}

// The picture at 4:3 in whole multiples of 320 x 240, as large as fits in
// most of the screen's work area, from 1x to 4x.
void StartingSize(int& width, int& height) {
    int scale = 3;
    RECT work;
    if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0) != 0 && work.right > work.left &&
        work.bottom > work.top) {
        const int byWidth = (work.right - work.left) * 7 / 8 / 320;
        const int byHeight = (work.bottom - work.top) * 7 / 8 / 240;
        scale = byWidth < byHeight ? byWidth : byHeight;
        scale = scale < 1 ? 1 : scale > 4 ? 4 : scale;
    }
    width = 320 * scale;
    height = 240 * scale;
}

bool Win32Window::Open(const std::string& title, std::string& error) {
    SetProcessDPIAware();
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = &Win32Window::Procedure;
    type.hInstance = instance;
    type.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
    type.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kIconResource));
    type.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconResource),
                                                 IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                 GetSystemMetrics(SM_CYSMICON), 0));
    type.lpszClassName = kClassName;
    if (RegisterClassExW(&type) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        error = "cannot open the window (RegisterClassEx failed, error " +
                std::to_string(GetLastError()) + ")";
        return false;
    }
    int width = 0;
    int height = 0;
    StartingSize(width, height);
    RECT outer{0, 0, width, height};
    AdjustWindowRectEx(&outer, WS_OVERLAPPEDWINDOW, FALSE, 0);
    window_ = CreateWindowExW(0, kClassName, Wide(title).c_str(), WS_OVERLAPPEDWINDOW,
                              CW_USEDEFAULT, CW_USEDEFAULT, outer.right - outer.left,
                              outer.bottom - outer.top, nullptr, nullptr, instance, this);
    if (window_ == nullptr) {
        error = "cannot open the window (CreateWindowEx failed, error " +
                std::to_string(GetLastError()) +
                "): use 'flyover record' or 'flyover demo', which need none";
        return false;
    }
    ShowWindow(window_, SW_SHOWNORMAL);
    UpdateWindow(window_);
    timer_ = CreateWaitableTimerExW(nullptr, nullptr, kHighResolutionTimer,
                                    TIMER_MODIFY_STATE | SYNCHRONIZE);
    return true;
}

int Win32Window::Run() {
    flight_.Begin(Now());
    while (flight_.running()) {
        // Ctrl-C, Ctrl-Break or the console closing end the window as closing
        // it does, with the exit codes of every other mode.
        if (InterruptRequested()) {
            flight_.Quit(InterruptExitCode());
            break;
        }
        MSG message;
        while (flight_.running() && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != 0) {
            if (message.message == WM_QUIT) {
                flight_.Finish();
                WaitForVideos();
                return flight_.exitCode();
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (!flight_.running()) {
            break;
        }
        const std::uint64_t now = Now();
        flight_.ExpireNotices(now);
        const bool stepped = flight_.Advance(now);
        flight_.UpdateTitle(now, false);
        if (!stepped) {
            WaitForNextStep();
        }
    }
    flight_.Finish();
    WaitForVideos();
    return flight_.exitCode();
}

// Videos still being finished are waited for rather than lost, the window
// painting meanwhile.
void Win32Window::WaitForVideos() {
    while (flight_.Saving(Now())) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != 0) {
            if (message.message != WM_QUIT) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
        MsgWaitForMultipleObjectsEx(0, nullptr, 50, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

// Sleeps until the next step is due, waking for any message. Timeouts round
// down, as waking early costs only another short wait.
void Win32Window::WaitForNextStep() {
    const std::uint64_t ticks = flight_.TicksToNextStep(0);
    if (ticks == 0) {  // paused
        MsgWaitForMultipleObjectsEx(0, nullptr, kPausedWaitMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        return;
    }
    const std::uint64_t frequency = TicksPerSecond();
    if (timer_ != nullptr) {
        // Relative due times are negative, in units of 100 ns.
        LARGE_INTEGER due;
        const std::uint64_t units = ticks * 10000000u / frequency;
        due.QuadPart = -static_cast<LONGLONG>(units < 1 ? 1 : units);
        if (SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE) != 0) {
            MsgWaitForMultipleObjectsEx(1, &timer_, kPausedWaitMs, QS_ALLINPUT,
                                        MWMO_INPUTAVAILABLE);
            return;
        }
    }
    const std::uint64_t ms = ticks * 1000 / frequency;
    const DWORD waitMs = ms < 1 ? 1 : ms > kPausedWaitMs ? kPausedWaitMs : static_cast<DWORD>(ms);
    MsgWaitForMultipleObjectsEx(0, nullptr, waitMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

void Win32Window::Show(const std::uint8_t* frame) {
    (void)frame;  // the same buffer as flight_.frame(), which Paint draws
    const HDC dc = GetDC(window_);
    if (dc != nullptr) {
        Paint(dc);
        ReleaseDC(window_, dc);
    }
}

void Win32Window::Paint(HDC dc) {
    RECT client;
    GetClientRect(window_, &client);
    const PictureRect picture = FitPicture(client.right, client.bottom);
    // The black bars around the picture, left and right or above and below.
    const HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    const RECT bars[4] = {
        {0, 0, picture.x, client.bottom},
        {picture.x + picture.width, 0, client.right, client.bottom},
        {picture.x, 0, picture.x + picture.width, picture.y},
        {picture.x, picture.y + picture.height, picture.x + picture.width, client.bottom},
    };
    for (const RECT& bar : bars) {
        if (bar.right > bar.left && bar.bottom > bar.top) {
            FillRect(dc, &bar, black);
        }
    }
    if (picture.width > 0 && picture.height > 0) {
        SetStretchBltMode(dc, COLORONCOLOR);
        StretchDIBits(dc, picture.x, picture.y, picture.width, picture.height, 0, 0,
                      tv::kScreenWidth, tv::kScreenHeight, flight_.frame(),
                      reinterpret_cast<const BITMAPINFO*>(&info_), DIB_RGB_COLORS, SRCCOPY);
        if (overlayShown_) {
            const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
            AlphaBlend(dc, picture.x, picture.y, picture.width, picture.height, overlayDc_, 0, 0,
                       kOverlayWidth, kOverlayHeight, blend);
        }
    }
}

void Win32Window::ToggleFullscreen() {
    if (!fullscreen_) {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        placement_.length = sizeof placement_;
        if (GetWindowPlacement(window_, &placement_) == 0 ||
            GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor) == 0) {
            return;
        }
        style_ = GetWindowLongPtrW(window_, GWL_STYLE);
        SetWindowLongPtrW(window_, GWL_STYLE, (style_ & ~WS_OVERLAPPEDWINDOW) | WS_POPUP);
        const RECT& area = monitor.rcMonitor;
        SetWindowPos(window_, HWND_TOP, area.left, area.top, area.right - area.left,
                     area.bottom - area.top, SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
        fullscreen_ = true;
    } else {
        SetWindowLongPtrW(window_, GWL_STYLE, style_);
        SetWindowPlacement(window_, &placement_);
        SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
        fullscreen_ = false;
    }
    InvalidateRect(window_, nullptr, FALSE);
}

// The system's names of the keys in the key table (window/key_bindings.h)
// that this window binds.
std::optional<Key> KeyOf(WPARAM code) {
    static constexpr std::pair<WPARAM, Key> kCodes[] = {
        {VK_ESCAPE, Key::kEscape},
        {VK_F11, Key::kF11},
        {VK_F12, Key::kF12},
        {VK_RETURN, Key::kReturn},
        {VK_SPACE, Key::kSpace},
        {'N', Key::kN},
        {'R', Key::kR},
        {VK_LEFT, Key::kLeft},
        {VK_RIGHT, Key::kRight},
        {VK_UP, Key::kUp},
        {VK_DOWN, Key::kDown},
    };
    for (const auto& [vk, key] : kCodes) {
        if (vk == code) {
            return key;
        }
    }
    return std::nullopt;
}

void Win32Window::HandleKey(WPARAM key, LPARAM flags, bool down, bool system) {
    // Bit 29 of a system key's flags: Alt is held.
    const bool alt = system && (flags & (LPARAM{1} << 29)) != 0;
    const std::optional<Key> named = KeyOf(key);
    const std::optional<KeyAction> action =
        named ? BoundAction(*named, alt, kWin32Window) : std::nullopt;
    if (!action) {
        return;
    }
    // The window's own key state, for recordings.
    if (IsHeld(*action)) {
        HeldArrow(steering_.keys, *action) = down;
        return;
    }
    // Bit 30: the key was already down, an auto-repeat.
    if (!down || (flags & (LPARAM{1} << 30)) != 0) {
        return;
    }
    if (*action == KeyAction::kQuit) {
        PostMessageW(window_, WM_CLOSE, 0, 0);
    } else if (*action == KeyAction::kFullscreen) {
        ToggleFullscreen();
    } else {
        flight_.Perform(*action, Now());
    }
}

LRESULT CALLBACK Win32Window::Procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(l);
        auto* self = static_cast<Win32Window*>(create->lpCreateParams);
        self->window_ = window;
        self->steering_.window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) {
        return DefWindowProcW(window, message, w, l);
    }
    return self->Handle(message, w, l);
}

bool Win32Window::HandleMouse(UINT message, WPARAM w, LPARAM l, LRESULT& result) {
    result = 0;
    switch (message) {
        case WM_LBUTTONDOWN:
            steering_.mouseSteering = true;
            steering_.mouseX = static_cast<short>(LOWORD(l));
            steering_.mouseY = static_cast<short>(HIWORD(l));
            // Keep steering when the pointer leaves the window.
            SetCapture(window_);
            return true;
        case WM_LBUTTONUP:
            steering_.mouseSteering = false;
            ReleaseCapture();
            return true;
        case WM_CAPTURECHANGED:
            steering_.mouseSteering = false;
            return true;
        case WM_MOUSEMOVE:
            steering_.mouseX = static_cast<short>(LOWORD(l));
            steering_.mouseY = static_cast<short>(HIWORD(l));
            return true;
        case WM_MOUSEWHEEL:
        case WM_MOUSEHWHEEL: {
            // Rotation away from the user (or tilted right) is positive; a
            // notch is WHEEL_DELTA, which fine wheels send in parts.
            const bool vertical = message == WM_MOUSEWHEEL;
            int& rest = vertical ? steering_.wheelSpeed : steering_.wheelTurn;
            rest += static_cast<short>(HIWORD(w));
            const int notches = rest / WHEEL_DELTA;
            rest -= notches * WHEEL_DELTA;
            (vertical ? steering_.speedNotches : steering_.turnNotches) += notches;
            result = message == WM_MOUSEWHEEL ? 0 : TRUE;
            return true;
        }
        default:
            return false;
    }
}

LRESULT Win32Window::Handle(UINT message, WPARAM w, LPARAM l) {
    LRESULT result = 0;
    if (HandleMouse(message, w, l, result)) {
        return result;
    }
    switch (message) {
        case WM_CLOSE:
            // The loop ends; the window goes with this object.
            PostQuitMessage(0);
            return 0;
        case WM_DESTROY:
            SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
            window_ = nullptr;
            steering_.window = nullptr;
            return 0;
        case WM_KEYDOWN:
        case WM_KEYUP:
            HandleKey(w, l, message == WM_KEYDOWN, false);
            return 0;
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
            // Alt+Enter is ours; F10 and Alt's other combinations, the
            // system's (Alt+F4 closes).
            if (w == VK_RETURN || (w >= VK_LEFT && w <= VK_DOWN)) {
                HandleKey(w, l, message == WM_SYSKEYDOWN, true);
                return 0;
            }
            break;
        case WM_SYSCHAR:
            if (w == VK_RETURN) {
                return 0;  // no beep for Alt+Enter
            }
            break;
        case WM_KILLFOCUS:
            steering_.keys = KeySet{};
            steering_.mouseSteering = false;
            break;
        case WM_GETMINMAXINFO: {
            RECT outer{0, 0, kMinimumWidth, kMinimumHeight};
            AdjustWindowRectEx(&outer, WS_OVERLAPPEDWINDOW, FALSE, 0);
            auto* limits = reinterpret_cast<MINMAXINFO*>(l);
            limits->ptMinTrackSize.x = outer.right - outer.left;
            limits->ptMinTrackSize.y = outer.bottom - outer.top;
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;  // Paint covers the whole client area
        case WM_SIZE:
            InvalidateRect(window_, nullptr, FALSE);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            const HDC dc = BeginPaint(window_, &paint);
            if (dc != nullptr) {
                Paint(dc);
            }
            EndPaint(window_, &paint);
            return 0;
        }
        default:
            break;
    }
    return DefWindowProcW(window_, message, w, l);
}

}  // namespace

int RunInteractive(const InteractiveOptions& options) {
    // Said rather than silently ignored: the shared flight (window_flight.h)
    // has them, this window does not pass them on yet.
    if (options.playPath || options.width > 0 || options.fullscreen) {
        PrintMessage(
            "flyover: play, --size and --fullscreen are not available in the Windows window yet");
        return 2;
    }
    std::string error;
    std::string outputFolder = DefaultOutputFolder(UserFolder::kPictures);
    if (options.outputDir) {
        if (!MakeFolder(*options.outputDir, error)) {
            PrintMessage("--output-dir: " + error);
            return 1;
        }
        outputFolder = *options.outputDir;
    }
    Palette palette = BuiltInPalette();
    if (options.palettePath && !LoadPaletteFile(*options.palettePath, palette, error)) {
        PrintMessage(error);
        return 1;
    }
    FlightSession session;
    if (!session.Open(options.modulePath, options.seed, error)) {
        PrintMessage(error);
        return 2;
    }
    WatchInterrupts(RemoveTemporaryFiles);
    Win32Window window(options, palette, session, outputFolder);
    if (!window.Open("flyover | seed " + std::to_string(session.seed()), error)) {
        PrintMessage(error);
        return 1;
    }
    return window.Run();
}

}  // namespace flyover
