// The PNG writer of the Windows build, through the Windows Imaging Component
// (windowscodecs.dll, part of every Windows since XP SP3), so that the Windows
// flyover needs no image library beside it. Animated GIFs are the project's
// own coder on every system (output/gif_writer.cpp), which gives the same
// bytes as on Linux and codes frames many times faster than WIC can.
//
// The encoder is WIC's own, driven with an 8-bit indexed pixel format and the
// full 256-colour palette, so the files show the same pictures as the Linux
// build's. Its bytes go to the writer's ByteSink through a small write-only
// COM stream, and a failed write fails the encoder, which the writer reports.
//
// COM is initialised (single-threaded apartment) for each writer's life and
// balanced again when it goes; a thread already in another apartment is used
// as it is.
#include <windows.h>
// After windows.h, which they assume.
#include <objidl.h>
#include <propidl.h>
#include <wincodec.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "output/png_writer.h"
#include "picture/frame_image.h"

namespace flyover {
namespace {

// An owned COM interface pointer.
template <class T>
class Com {
  public:
    Com() = default;
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    ~Com() { Reset(); }

    void Reset() {
        if (p_ != nullptr) {
            p_->Release();
            p_ = nullptr;
        }
    }
    T** Out() {
        Reset();
        return &p_;
    }
    T* operator->() const { return p_; }
    T* get() const { return p_; }

  private:
    T* p_ = nullptr;
};

class ComApartment {
  public:
    ComApartment() : owned_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    ~ComApartment() {
        if (owned_) {
            CoUninitialize();
        }
    }

  private:
    bool owned_;
};

std::string HresultText(HRESULT result) {
    char text[16];
    (void)std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
    return text;
}

// A write-only stream into a ByteSink. The encoders write front to back; a
// seek is answered only where it does not move, and reading is refused.
class SinkStream final : public IStream {
  public:
    explicit SinkStream(ByteSink sink) : sink_(sink) {}
    SinkStream(const SinkStream&) = delete;
    SinkStream& operator=(const SinkStream&) = delete;
    virtual ~SinkStream() = default;

    bool failed() const { return failed_; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
        if (out == nullptr) {
            return E_POINTER;
        }
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_ISequentialStream) ||
            IsEqualIID(id, IID_IStream)) {
            *out = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The stream lives on the writer's stack for the encoder's whole life,
    // so counting references is all there is to do.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override { return --references_; }

    HRESULT STDMETHODCALLTYPE Read(void*, ULONG, ULONG* read) override {
        if (read != nullptr) {
            *read = 0;
        }
        return STG_E_ACCESSDENIED;
    }
    HRESULT STDMETHODCALLTYPE Write(const void* data, ULONG size, ULONG* written) override {
        if (written != nullptr) {
            *written = 0;
        }
        if (failed_ || (size > 0 && !sink_.Write(data, size))) {
            failed_ = true;
            return STG_E_CANTSAVE;
        }
        position_ += size;
        if (written != nullptr) {
            *written = size;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* now) override {
        const bool stays =
            (origin == STREAM_SEEK_CUR || origin == STREAM_SEEK_END)
                ? move.QuadPart == 0
                : origin == STREAM_SEEK_SET && static_cast<ULONGLONG>(move.QuadPart) == position_;
        if (!stays) {
            return STG_E_INVALIDFUNCTION;
        }
        if (now != nullptr) {
            now->QuadPart = position_;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*,
                                     ULARGE_INTEGER*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return failed_ ? STG_E_CANTSAVE : S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override {
        if (stat == nullptr) {
            return STG_E_INVALIDPOINTER;
        }
        *stat = STATSTG{};
        stat->type = STGTY_STREAM;
        stat->cbSize.QuadPart = position_;
        stat->grfMode = STGM_WRITE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IStream** out) override {
        if (out != nullptr) {
            *out = nullptr;
        }
        return E_NOTIMPL;
    }

  private:
    ByteSink sink_;
    ULONG references_ = 1;
    ULONGLONG position_ = 0;
    bool failed_ = false;
};

// The factory and the palette, for one file's encodings; the first failure
// is kept and every later step passes it on.
class Wic {
  public:
    explicit Wic(const char* format) : format_(format) {}
    Wic(const Wic&) = delete;
    Wic& operator=(const Wic&) = delete;

    bool Open(const Palette& palette) {
        if (!Check(
                CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_IWICImagingFactory, reinterpret_cast<void**>(factory_.Out())),
                "start the Windows Imaging Component") ||
            !Check(factory_->CreatePalette(palette_.Out()), "make the palette")) {
            return false;
        }
        WICColor colours[256];
        for (std::size_t i = 0; i < 256; ++i) {
            const Rgb& c = palette[i];
            colours[i] = 0xFF000000u | static_cast<WICColor>(c.r) << 16 |
                         static_cast<WICColor>(c.g) << 8 | c.b;
        }
        return Check(palette_->InitializeCustom(colours, 256), "make the palette");
    }

    // `frame` as a one-picture file of `container` with the palette, into
    // `sink`.
    bool Encode(const GUID& container, ByteSink sink, const std::uint8_t* frame,
                PictureScale scale) {
        if (!ok_) {
            return false;
        }
        // Declared first, so that it outlives the encoder that writes to it.
        SinkStream stream(sink);
        Com<IWICBitmapEncoder> encoder;
        Com<IWICBitmapFrameEncode> encode;
        Com<IPropertyBag2> options;
        const auto width = static_cast<UINT>(scale.width());
        const auto height = static_cast<UINT>(scale.height());
        WICPixelFormatGUID pixelFormat = GUID_WICPixelFormat8bppIndexed;
        if (!Check(factory_->CreateEncoder(container, nullptr, encoder.Out()),
                   "make the encoder") ||
            !Check(encoder->Initialize(&stream, WICBitmapEncoderNoCache), "start the file",
                   &stream) ||
            !Check(encoder->CreateNewFrame(encode.Out(), options.Out()), "add a frame", &stream) ||
            !Check(encode->Initialize(options.get()), "add a frame", &stream) ||
            !Check(encode->SetSize(width, height), "set the picture's size", &stream) ||
            !Check(encode->SetPixelFormat(&pixelFormat), "set the pixel format", &stream)) {
            return false;
        }
        if (!IsEqualGUID(pixelFormat, GUID_WICPixelFormat8bppIndexed)) {
            return Check(E_FAIL, "encode 8-bit palette pixels");
        }
        if (!Check(encode->SetPalette(palette_.get()), "set the palette", &stream)) {
            return false;
        }
        ScaledPicture picture(frame, scale);
        for (int y = 0; y < scale.height(); ++y) {
            // WIC takes the row as writable but only reads it.
            auto* row = const_cast<BYTE*>(picture.Row(y));
            if (!Check(encode->WritePixels(1, width, width, row), "write the pixels", &stream)) {
                return false;
            }
        }
        return Check(encode->Commit(), "finish a frame", &stream) &&
               Check(encoder->Commit(), "finish the file", &stream);
    }

    bool Fail(const std::string& why) {
        if (ok_) {
            ok_ = false;
            error_ = std::string(format_) + ": " + why;
        }
        return false;
    }

    const std::string& error() const { return error_; }

  private:
    bool Check(HRESULT result, const char* doing, const SinkStream* stream = nullptr) {
        if (!ok_) {
            return false;
        }
        const bool sinkFailed = stream != nullptr && stream->failed();
        if (SUCCEEDED(result) && !sinkFailed) {
            return true;
        }
        // A failed write is the file's to explain (files/atomic_file.h).
        return Fail(std::string("cannot ") + doing +
                    (sinkFailed ? std::string() : " (WIC error " + HresultText(result) + ")"));
    }

    ComApartment apartment_;
    const char* format_;
    Com<IWICImagingFactory> factory_;
    Com<IWICPalette> palette_;
    bool ok_ = true;
    std::string error_;
};

}  // namespace

bool WritePng(ByteSink sink, const std::uint8_t* frame, const Palette& palette, PictureScale scale,
              std::string& error) {
    if (scale.factor < 1 || scale.factor > 8) {
        error = "PNG: scale must be 1 to 8";
        return false;
    }
    Wic wic("PNG");
    if (!wic.Open(palette) || !wic.Encode(GUID_ContainerFormatPng, sink, frame, scale)) {
        error = wic.error();
        return false;
    }
    return true;
}

}  // namespace flyover
