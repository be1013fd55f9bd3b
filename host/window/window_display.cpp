#include "window/window_display.h"

#include <SDL.h>

#include <cstring>

#include "terrainview/view_object.h"
#include "window/overlay.h"
#include "window/window_icon.h"

namespace flyover {
namespace {

// The picture at 4:3 in whole multiples of 320 x 240, as large as fits in
// most of the screen's usable area, from 1x to 4x.
void StartingSize(int& width, int& height) {
    // The scale used when the display's usable area cannot be read.
    int scale = 3;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        // Allows seven eighths of each side. For a usable 1920 x 1040 the width gives 1680 / 320 =
        // 5 and the height 910 / 240 = 3, so the window starts at 960 x 720.
        const int byWidth = usable.w * 7 / 8 / tv::kScreenWidth;
        const int byHeight = usable.h * 7 / 8 / 240;
        scale = byWidth < byHeight ? byWidth : byHeight;
        scale = scale < 1 ? 1 : scale > 4 ? 4 : scale;
    }
    width = tv::kScreenWidth * scale;
    height = 240 * scale;
}

}  // namespace

// The desktop entry's picture; a window without it is only less easy to find.
void WindowDisplay::SetIcon() {
    WindowIcon icon = DecodeWindowIcon();
    if (icon.width == 0) {
        return;
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        icon.rgba.data(), icon.width, icon.height, 32, icon.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (surface != nullptr) {
        SDL_SetWindowIcon(window_, surface);
        SDL_FreeSurface(surface);
    }
}

// Textures go before the renderer that owns them and the renderer before its window, since
// destroying a renderer frees its textures. The null checks cover an Open that stopped halfway.
WindowDisplay::~WindowDisplay() {
    if (overlay_ != nullptr) {
        SDL_DestroyTexture(overlay_);
    }
    if (texture_ != nullptr) {
        SDL_DestroyTexture(texture_);
    }
    if (renderer_ != nullptr) {
        SDL_DestroyRenderer(renderer_);
    }
    if (window_ != nullptr) {
        SDL_DestroyWindow(window_);
    }
}

bool WindowDisplay::Open(const Palette& palette, const std::string& title, int width, int height,
                         bool fullscreen, std::string& error) {
    palette_ = ToArgbPalette(palette);
    // Nearest neighbour: the module's pixels stay crisp blocks at any size.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    if (width <= 0 || height <= 0) {
        StartingSize(width, height);
    }
    // Full screen comes after the window is shown, once it is known whether
    // a window manager frames it (ToggleFullscreen).
    window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                               height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window_ == nullptr) {
        error = std::string("cannot open the window: ") + SDL_GetError();
        return false;
    }
    SDL_SetWindowMinimumSize(window_, 160, 120);
    SetIcon();
    renderer_ =
        SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (renderer_ == nullptr) {
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (renderer_ == nullptr) {
        error = std::string("cannot draw in the window: ") + SDL_GetError();
        return false;
    }
    if (fullscreen) {
        ToggleFullscreen();
    }
    return MakeTexture(error);
}

// Replaces both textures, so it serves the first opening and a device reset alike. Needs
// renderer_. Only the picture's texture is essential: without an overlay texture it still returns
// true, and SetOverlay and Present pass over the null.
bool WindowDisplay::MakeTexture(std::string& error) {
    if (texture_ != nullptr) {
        SDL_DestroyTexture(texture_);
    }
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 tv::kScreenWidth, tv::kScreenHeight);
    if (texture_ == nullptr) {
        error = std::string("cannot make the picture's texture: ") + SDL_GetError();
        return false;
    }
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    if (overlay_ != nullptr) {
        SDL_DestroyTexture(overlay_);
    }
    // The new texture holds no overlay yet, so nothing is laid over the picture until SetOverlay
    // is called again.
    overlayShown_ = false;
    overlay_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 kOverlayWidth, kOverlayHeight);
    if (overlay_ != nullptr) {
        SDL_SetTextureBlendMode(overlay_, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(overlay_, SDL_ScaleModeNearest);
    }
    return true;
}

void WindowDisplay::SetOverlay(const std::uint32_t* pixels) {
    // Cleared first, so a null argument or a failed lock hides the old overlay.
    overlayShown_ = false;
    void* target = nullptr;
    int pitch = 0;
    if (pixels == nullptr || overlay_ == nullptr ||
        SDL_LockTexture(overlay_, nullptr, &target, &pitch) != 0) {
        return;
    }
    // Copied row by row because the texture's pitch may be larger than the 320 * 4 = 1280 bytes of
    // a row.
    for (int y = 0; y < kOverlayHeight; ++y) {
        std::memcpy(static_cast<std::uint8_t*>(target) + static_cast<std::size_t>(y) * pitch,
                    pixels + static_cast<std::size_t>(y) * kOverlayWidth,
                    kOverlayWidth * sizeof(std::uint32_t));
    }
    SDL_UnlockTexture(overlay_);
    overlayShown_ = true;
}

void WindowDisplay::Show(const std::uint8_t* frame) {
    void* pixels = nullptr;
    int pitch = 0;
    // If the lock fails, Present still runs and shows the picture already in the texture.
    if (texture_ != nullptr && SDL_LockTexture(texture_, nullptr, &pixels, &pitch) == 0) {
        ConvertFrameToArgb(frame, palette_, pixels, static_cast<std::size_t>(pitch));
        SDL_UnlockTexture(texture_);
    }
    Present();
}

void WindowDisplay::Present() {
    int width = 0;
    int height = 0;
    if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) {
        SDL_GetWindowSize(window_, &width, &height);
    }
    const PictureRect picture = FitPicture(width, height);
    const SDL_Rect target{picture.x, picture.y, picture.width, picture.height};
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    // Clears the whole output, which makes the borders around the picture black.
    SDL_RenderClear(renderer_);
    if (texture_ != nullptr) {
        SDL_RenderCopy(renderer_, texture_, nullptr, &target);
    }
    if (overlayShown_ && overlay_ != nullptr) {
        SDL_RenderCopy(renderer_, overlay_, nullptr, &target);
    }
    SDL_RenderPresent(renderer_);
}

void WindowDisplay::RecoverDevice(const std::uint8_t* frame) {
    std::string ignored;
    if (MakeTexture(ignored)) {
        Show(frame);
    }
}

// On X11, SDL's full screen is a request to the window manager; without one
// nobody grants it, yet SDL counts the window at the screen's size from then
// on and draws for that size into the window as it was: the picture lands
// off centre, cut at the window's edges (960 x 688 of it in a 960 x 720
// window on a 1280 x 1024 screen). A window manager says it is there by the
// frame extents it sets; without them the display makes the window cover
// the screen itself, borderless.
void WindowDisplay::ToggleFullscreen() {
    if (ownFullscreen_) {
        SDL_SetWindowBordered(window_, SDL_TRUE);
        SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
        SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
        ownFullscreen_ = false;
        return;
    }
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool unmanaged = !full && driver != nullptr && SDL_strcmp(driver, "x11") == 0 &&
                           (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0 ||
                            top + left + bottom + right == 0);
    SDL_Rect screen;
    if (!unmanaged || SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window_), &screen) != 0) {
        SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        return;
    }
    SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
    SDL_SetWindowBordered(window_, SDL_FALSE);
    SDL_SetWindowPosition(window_, screen.x, screen.y);
    SDL_SetWindowSize(window_, screen.w, screen.h);
    ownFullscreen_ = true;
}

void WindowDisplay::SetTitle(const std::string& title) {
    SDL_SetWindowTitle(window_, title.c_str());
}

// Fits the picture to the window's size in points, the unit of `x` and `y`, not to the output
// pixels that Present uses. The result is relative, so the two agree up to rounding: in a 640 x
// 480 window the point (480, 120) gives (0.5, 0.5).
PictureOffset WindowDisplay::PointerOffset(int x, int y) const {
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    return OffsetFromCentre(FitPicture(width, height), x, y);
}

}  // namespace flyover
