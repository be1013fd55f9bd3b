// WindowDisplay: the SDL window that shows the module's frames.
//
// SDL's renderer has no palette textures, so the frame reaches the screen
// through one streaming ARGB8888 texture of 320 x 200: Show converts the
// frame buffer (320 x 200 palette indices, bottom-up, host/picture/frame_image.h)
// straight into the locked texture through the palette, sky at the top, and
// presents it. Presenting draws the texture with nearest-neighbour scaling
// into the largest centred 4:3 rectangle of the renderer's output in physical
// pixels (host/picture/picture_rect.h), black around it, so any window shape and
// high-DPI screens show the picture undistorted and sharp.
//
// Over the picture, in the same rectangle and blended by its alpha, the
// display may lay the host's overlay (host/window/overlay.h): notices and the
// key overlay, which never touch the module's frame.
//
// The window carries flyover's icon (window/window_icon.h).
//
// The renderer is an accelerated one with vsync when the system has one, else
// SDL's software renderer (then presenting does not wait for the screen).
// The window is resizable and starts at the size asked for, else at the
// largest whole multiple of 320 x 240 that fits the screen comfortably, full
// screen when asked: through the window manager, or, on X11 without one,
// by covering the screen with the window itself. SDL's video subsystem must be
// initialised before Open; everything runs on the thread that called
// SDL_Init.
#pragma once

#include <cstdint>
#include <string>

#include "picture/palette.h"
#include "picture/palette_conversion.h"
#include "picture/picture_rect.h"

// SDL's own types, declared as SDL declares them, so that this header
// compiles without SDL's include path.
struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace flyover {

class WindowDisplay {
  public:
    WindowDisplay() = default;
    WindowDisplay(const WindowDisplay&) = delete;
    WindowDisplay& operator=(const WindowDisplay&) = delete;
    ~WindowDisplay();

    // False with `error` (SDL's reason) when the window, renderer or texture
    // cannot be made.
    // `width` x `height` in points, 0 x 0 for the default size.
    bool Open(const Palette& palette, const std::string& title, int width, int height,
              bool fullscreen, std::string& error);

    // Converts `frame` into the texture and presents it.
    void Show(const std::uint8_t* frame);
    // Presents the texture as it is, after the window was exposed or resized.
    void Present();
    // The overlay to lay over the picture from the next Present on
    // (kOverlayWidth x kOverlayHeight ARGB words), or null for none.
    void SetOverlay(const std::uint32_t* pixels);
    // After SDL_RENDER_DEVICE_RESET: textures are lost, so make a new one and
    // show `frame` in it.
    void RecoverDevice(const std::uint8_t* frame);

    void ToggleFullscreen();
    void SetTitle(const std::string& title);

    // Where a point of the window (in SDL's window coordinates, as mouse
    // events give them) lies relative to the picture.
    PictureOffset PointerOffset(int x, int y) const;

  private:
    bool MakeTexture(std::string& error);
    void SetIcon();

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    SDL_Texture* overlay_ = nullptr;
    bool overlayShown_ = false;
    // Full screen made by covering the screen (no window manager to ask), and
    // the window's place before.
    bool ownFullscreen_ = false;
    struct {
        int x = 0, y = 0, w = 0, h = 0;
    } windowed_;
    ArgbPalette palette_{};
};

}  // namespace flyover
