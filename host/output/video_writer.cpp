#include "output/video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <sched.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <type_traits>
#include <vector>

#include "output/video_part.h"
#include "picture/frame_image.h"
#include "picture/palette_conversion.h"
#include "picture/picture_rect.h"

namespace flyover {
namespace {

constexpr int kIoBufferBytes = 64 * 1024;
// Encoders take up to this many cores; more buy little at these sizes.
constexpr unsigned kMaxEncoderThreads = 12;
// A key frame every two seconds, so that players can seek.
constexpr int kKeyFrameInterval = 2 * kVideoFramesPerSecond;

// Constant-quality levels for qualities 1 ... 10: libx264's CRF and libvpx's
// CRF (lower is better); each step up costs roughly 1.4 times the bytes.
// libvpx's realtime mode spends more bytes at a level than its "good" mode
// did, so its levels sit 4 higher: the demo at 1280 x 960 stays within 1 MB.
constexpr int kH264Crf[kMaxVideoQuality] = {42, 39, 36, 33, 30, 27, 24, 21, 18, 15};
constexpr int kVp9Crf[kMaxVideoQuality] = {62, 58, 54, 50, 46, 42, 38, 34, 30, 26};

// On top of libx264's "veryfast" preset, measured on the demo flight at
// 1280 x 960: the quickest motion search and no sub-partitions or weighted
// prediction lose little on a picture of flat blocks (PSNR 36.0 dB against
// 36.5) and take a third off the time; a shorter lookahead with fixed
// B-frames and more threads for it keep the lookahead from being the one
// thread that all others wait for; milder adaptive quantisation and
// deblocking keep the blocks' edges. Together about 5 times faster than real
// time there, in 0.8 MB for the 10 seconds.
constexpr const char* kH264Tuning =
    "me=dia:subme=1:partitions=none:weightp=0:no-weightb=1:rc-lookahead=5:b-adapt=0:"
    "lookahead-threads=4:aq-strength=0.5:deblock=-2,-2";
// libx264 holds every frame in flight (one per frame thread, the lookahead,
// the B-frames and the buffer between them) at about 6 bytes a pixel; at
// 2560 x 1920 on 12 threads that was 780 MB. Above kLargeFramePixels the
// frames in flight are cut: one B-frame, no buffer, and a frame thread per
// kPixelsPerThread of the budget (2560 x 1920: 4 threads, 350 MB, as fast as
// 12 were). Smaller frames keep every thread: 1280 x 960 is unchanged.
constexpr std::int64_t kLargeFramePixels = std::int64_t{2} * 1024 * 1024;
constexpr std::int64_t kPixelsPerThread = std::int64_t{20} * 1000 * 1000;
constexpr const char* kH264LargeFrames = ":bframes=1:sync-lookahead=0";

const char* FormatName(VideoFormat format) {
    return FactsOf(format).name;
}

std::string Reason(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(code, text, sizeof text) < 0) {
        return "error " + std::to_string(code);
    }
    return text;
}

// The cores this process may run on (as taskset or a container limits
// them), not all the machine's.
int EncoderThreads() {
    cpu_set_t set;
    CPU_ZERO(&set);
    const auto cores = sched_getaffinity(0, sizeof set, &set) == 0
                           ? static_cast<unsigned>(CPU_COUNT(&set))
                           : std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(cores, 1u, kMaxEncoderThreads));
}

// Which source pixel each of `count` video pixels shows: the one under its
// centre, floor((i + 1/2) * source / count), in integers.
std::vector<int> SourceIndices(int count, int source) {
    std::vector<int> indices(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        indices[static_cast<std::size_t>(i)] =
            static_cast<int>((std::int64_t{2} * i + 1) * source / (std::int64_t{2} * count));
    }
    return indices;
}

}  // namespace

struct VideoWriter::Encoder {
    ~Encoder();

    bool Open(const Palette& palette, const VideoSettings& settings, std::string& error);
    // Open's steps.
    bool SettingsInRange(const VideoSettings& settings, std::string& error) const;
    bool OpenContainer(const VideoFormatFacts& facts, std::string& error);
    void SetUpCodec(const VideoFormatFacts& facts, int level);
    bool OpenEncoder(const AVCodec* encoder, std::string& error);
    bool WriteHeader(std::string& error);
    bool Encode(const std::uint8_t* frame, std::int64_t index, std::string& error);
    bool Close(std::string& error);
    bool ConvertPalette(std::string& error);
    void Paint(const std::uint8_t* frame, std::uint8_t* pixels, int pitch) const;
    void PaintLuma(const std::uint8_t* frame, std::uint8_t* plane, int pitch) const;
    void PaintChroma(const std::uint8_t* frame, std::uint8_t* blue, int bluePitch,
                     std::uint8_t* red, int redPitch);
    bool Send(AVFrame* frame, std::string& error);
    bool StartSender(std::string& error);
    void SendQueued();
    // Stops the sender once it has sent what is queued; false with `error`
    // when a frame could not be sent.
    bool StopSender(std::string& error);
    // With mutex held, or once the sender has ended: whether it failed, and
    // then `error`. Running out of memory there is std::bad_alloc here, on
    // the caller's thread, as it would have been had the caller encoded.
    bool SendFailed(std::string& error) const;
    bool Fail(const char* doing, int code, std::string& error) const;

#if LIBAVFORMAT_VERSION_MAJOR >= 61
    static int Write(void* opaque, const std::uint8_t* data, int size);
#else
    static int Write(void* opaque, std::uint8_t* data, int size);
#endif
    static std::int64_t Seek(void* opaque, std::int64_t offset, int whence);
    // Fast start reads the file back through a second I/O context.
    static int OpenReadBack(AVFormatContext* container, AVIOContext** pb, const char* url,
                            int flags, AVDictionary** options);
    static int CloseReadBack(AVFormatContext* container, AVIOContext* pb);
    static int ReadBack(void* opaque, std::uint8_t* data, int size);
    static std::int64_t SeekBack(void* opaque, std::int64_t offset, int whence);

    ByteSink sink;
    bool sinkFailed = false;
    std::int64_t readPosition = 0;  // of the read-back context, while it is open
    VideoFormat format = VideoFormat::kMp4;
    int width = 0;
    int height = 0;
    PictureRect picture;
    std::vector<int> sourceColumns;  // per column of the picture
    std::vector<int> sourceRows;     // per row of the picture, top first
    ArgbPalette colours{};

    AVIOContext* io = nullptr;
    AVFormatContext* container = nullptr;
    AVStream* stream = nullptr;
    AVCodecContext* codec = nullptr;
    // Frames are painted on the caller's thread and sent to the encoder on
    // the writer's own, the sender, so that painting the next frame overlaps
    // encoding this one: two pictures, frame n in inputs[n % 2].
    AVFrame* inputs[2] = {};
    std::thread sender;
    std::mutex mutex;
    std::condition_variable changed;  // a frame queued or sent, or stopping
    AVFrame* queued = nullptr;        // guarded by mutex: painted, for the sender
    std::int64_t sent = 0;            // guarded by mutex: frames sent so far
    bool stopping = false;            // guarded by mutex
    std::string sendError;            // guarded by mutex: the first failure
    bool sendOutOfMemory = false;     // guarded by mutex: the failure was that
    AVPacket* packet = nullptr;
    // The lossy formats' planes from palette indices: each colour's Y, U
    // and V, as libswscale converts it, and at kBar the bars' black.
    static constexpr std::uint16_t kBar = 256;
    std::array<std::uint8_t, 257> lumaOf{};
    std::array<std::uint8_t, 257> blueOf{};
    std::array<std::uint8_t, 257> redOf{};
    // For each video column and row, its source column and row in the frame
    // with a black column and row added (index 320, 200: the bars).
    std::vector<int> chromaColumns;
    std::vector<int> chromaRows;
    // Per source row (201, the last the bars'), per chroma column: the sum
    // of U (and of V) over the chroma sample's two video columns.
    std::vector<std::uint16_t> blueSums;
    std::vector<std::uint16_t> redSums;
};

VideoWriter::Encoder::~Encoder() {
    if (sender.joinable()) {
        {
            const std::lock_guard lock(mutex);
            stopping = true;
            queued = nullptr;
        }
        changed.notify_all();
        sender.join();
    }
    av_packet_free(&packet);
    av_frame_free(&inputs[0]);
    av_frame_free(&inputs[1]);
    avcodec_free_context(&codec);
    // The container never owns our I/O context; its buffer may have been
    // replaced by libavformat, so it is freed through the context.
    avformat_free_context(container);
    if (io != nullptr) {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
}

#if LIBAVFORMAT_VERSION_MAJOR >= 61
int VideoWriter::Encoder::Write(void* opaque, const std::uint8_t* data, int size) {
#else
int VideoWriter::Encoder::Write(void* opaque, std::uint8_t* data, int size) {
#endif
    auto* self = static_cast<Encoder*>(opaque);
    if (size < 0 || self->sinkFailed || !self->sink.Write(data, static_cast<std::size_t>(size))) {
        self->sinkFailed = true;
        return AVERROR(EIO);
    }
    return size;
}

std::int64_t VideoWriter::Encoder::Seek(void* opaque, std::int64_t offset, int whence) {
    auto* self = static_cast<Encoder*>(opaque);
    // libavformat seeks from the start; the size is not known to a sink.
    if ((whence & ~AVSEEK_FORCE) != SEEK_SET || self->sinkFailed) {
        return AVERROR(ENOSYS);
    }
    if (!self->sink.Seek(offset)) {
        self->sinkFailed = true;
        return AVERROR(EIO);
    }
    return offset;
}

int VideoWriter::Encoder::OpenReadBack(AVFormatContext* container, AVIOContext** pb,
                                       const char* /*url*/, int flags, AVDictionary** /*options*/) {
    auto* self = static_cast<Encoder*>(container->opaque);
    if ((flags & AVIO_FLAG_WRITE) != 0) {
        return AVERROR(ENOSYS);
    }
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
    if (buffer == nullptr) {
        return AVERROR(ENOMEM);
    }
    self->readPosition = 0;
    *pb = avio_alloc_context(buffer, kIoBufferBytes, 0, self, &Encoder::ReadBack, nullptr,
                             &Encoder::SeekBack);
    if (*pb == nullptr) {
        av_free(buffer);
        return AVERROR(ENOMEM);
    }
    return 0;
}

int VideoWriter::Encoder::CloseReadBack(AVFormatContext* /*container*/, AVIOContext* pb) {
    av_freep(&pb->buffer);
    avio_context_free(&pb);
    return 0;
}

int VideoWriter::Encoder::ReadBack(void* opaque, std::uint8_t* data, int size) {
    auto* self = static_cast<Encoder*>(opaque);
    const std::int64_t got =
        size <= 0 ? 0 : self->sink.Read(self->readPosition, data, static_cast<std::size_t>(size));
    if (got < 0) {
        self->sinkFailed = true;
        return AVERROR(EIO);
    }
    if (got == 0) {
        return AVERROR_EOF;
    }
    self->readPosition += got;
    return static_cast<int>(got);
}

std::int64_t VideoWriter::Encoder::SeekBack(void* opaque, std::int64_t offset, int whence) {
    auto* self = static_cast<Encoder*>(opaque);
    if ((whence & ~AVSEEK_FORCE) != SEEK_SET || offset < 0) {
        return AVERROR(ENOSYS);
    }
    self->readPosition = offset;
    return offset;
}

bool VideoWriter::Encoder::Fail(const char* doing, int code, std::string& error) const {
    error = std::string(FormatName(format)) + ": cannot " + doing + ": " +
            (sinkFailed ? std::string("write failed") : Reason(code));
    return false;
}

bool VideoWriter::Encoder::Open(const Palette& palette, const VideoSettings& settings,
                                std::string& error) {
    format = settings.format;
    width = settings.width;
    height = settings.height;
    if (!SettingsInRange(settings, error)) {
        return false;
    }
    picture = settings.exactFrame ? PictureRect{0, 0, width, height} : FitPicture(width, height);
    sourceColumns = SourceIndices(picture.width, tv::kScreenWidth);
    sourceRows = SourceIndices(picture.height, tv::kScreenHeight);
    colours = ToArgbPalette(palette);
    av_log_set_level(AV_LOG_QUIET);

    const VideoFormatFacts& facts = FactsOf(format);
    const AVCodec* encoder = avcodec_find_encoder_by_name(facts.encoder);
    if (encoder == nullptr) {
        error = std::string(facts.name) + ": this FFmpeg has no " + facts.encoder + " encoder";
        return false;
    }
    if (!OpenContainer(facts, error)) {
        return false;
    }
    codec = avcodec_alloc_context3(encoder);
    stream = avformat_new_stream(container, nullptr);
    inputs[0] = av_frame_alloc();
    inputs[1] = av_frame_alloc();
    packet = av_packet_alloc();
    if (codec == nullptr || stream == nullptr || inputs[0] == nullptr || inputs[1] == nullptr ||
        packet == nullptr) {
        return Fail("start the encoder", AVERROR(ENOMEM), error);
    }
    SetUpCodec(facts, settings.quality - 1);
    // 320 x 200 is meant for a 4:3 screen: its pixels are 5 wide to 6 high.
    codec->sample_aspect_ratio = settings.exactFrame ? AVRational{5, 6} : AVRational{1, 1};
    return OpenEncoder(encoder, error) && (facts.lossless || ConvertPalette(error)) &&
           WriteHeader(error) && StartSender(error);
}

bool VideoWriter::Encoder::SettingsInRange(const VideoSettings& settings,
                                           std::string& error) const {
    if (width < kMinVideoSide || width > kMaxVideoSide || height < kMinVideoSide ||
        height > kMaxVideoSide || width % 2 != 0 || height % 2 != 0) {
        error = std::string(FormatName(format)) + ": the size must be even, " +
                std::to_string(kMinVideoSide) + " to " + std::to_string(kMaxVideoSide) +
                " pixels each way";
        return false;
    }
    if (settings.exactFrame && !IsExactFrameSize(width, height)) {
        error = std::string(FormatName(format)) +
                ": an exact frame needs a size of 320K x 200K (320x200, 640x400, ...)";
        return false;
    }
    if (settings.quality < kMinVideoQuality || settings.quality > kMaxVideoQuality) {
        error = std::string(FormatName(format)) + ": the quality must be " +
                std::to_string(kMinVideoQuality) + " to " + std::to_string(kMaxVideoQuality);
        return false;
    }
    return true;
}

bool VideoWriter::Encoder::OpenContainer(const VideoFormatFacts& facts, std::string& error) {
    int code = avformat_alloc_output_context2(&container, nullptr, facts.muxer, nullptr);
    if (code < 0 || container == nullptr) {
        return Fail("start the container", code < 0 ? code : AVERROR(ENOMEM), error);
    }
    // Same frames, same bytes: no library versions or clock times inside.
    container->flags |= AVFMT_FLAG_BITEXACT;

    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
    if (buffer == nullptr) {
        return Fail("start the container", AVERROR(ENOMEM), error);
    }
    io = avio_alloc_context(buffer, kIoBufferBytes, 1, this, nullptr, &Encoder::Write,
                            sink.Seekable() ? &Encoder::Seek : nullptr);
    if (io == nullptr) {
        av_free(buffer);
        return Fail("start the container", AVERROR(ENOMEM), error);
    }
    container->pb = io;
    return true;
}

void VideoWriter::Encoder::SetUpCodec(const VideoFormatFacts& facts, int level) {
    const bool lossless = facts.lossless;
    codec->width = width;
    codec->height = height;
    codec->time_base = {1, kVideoFramesPerSecond};
    codec->framerate = {kVideoFramesPerSecond, 1};
    codec->thread_count = EncoderThreads();
    codec->color_primaries = AVCOL_PRI_BT709;
    codec->color_trc = lossless ? AVCOL_TRC_IEC61966_2_1 : AVCOL_TRC_BT709;
    codec->colorspace = lossless ? AVCOL_SPC_RGB : AVCOL_SPC_BT709;
    codec->color_range = lossless ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    codec->pix_fmt = lossless ? AV_PIX_FMT_0RGB32 : AV_PIX_FMT_YUV420P;
    if ((container->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if (format == VideoFormat::kMp4) {
        codec->gop_size = kKeyFrameInterval;
        av_opt_set(codec->priv_data, "preset", "veryfast", 0);
        const std::int64_t pixels = std::int64_t{width} * height;
        if (pixels > kLargeFramePixels) {
            codec->thread_count = static_cast<int>(
                std::clamp<std::int64_t>(kPixelsPerThread / pixels, 1, codec->thread_count));
        }
        av_opt_set(codec->priv_data, "x264-params",
                   (std::string(kH264Tuning) + (pixels > kLargeFramePixels ? kH264LargeFrames : ""))
                       .c_str(),
                   0);
        av_opt_set_double(codec->priv_data, "crf", kH264Crf[level], 0);
    } else if (format == VideoFormat::kWebm) {
        codec->gop_size = kKeyFrameInterval;
        codec->bit_rate = 0;  // constant quality alone
        av_opt_set_int(codec->priv_data, "crf", kVp9Crf[level], 0);
        // Realtime mode keeps up with the flight at 1280 x 960 on two cores
        // (about 2.3 times real time there; "good" at speed 6 managed 0.7)
        // for about a quarter more bytes at the same size (bench/README.md).
        av_opt_set(codec->priv_data, "deadline", "realtime", 0);
        av_opt_set_int(codec->priv_data, "cpu-used", 6, 0);
        av_opt_set_int(codec->priv_data, "row-mt", 1, 0);
        av_opt_set_int(codec->priv_data, "tile-columns", 2, 0);
    } else {
        // RGB straight from the palette. Coding states carry over between
        // frames within a second (a little smaller and faster than starting
        // afresh every frame); each second starts afresh, for seeking.
        codec->gop_size = kVideoFramesPerSecond;
        codec->level = 3;
        codec->slices = 16;
        av_opt_set_int(codec->priv_data, "slicecrc", 1, 0);
        // Enlarged pictures are long runs of equal pixels, which the
        // Golomb-Rice coder's run mode takes best (1280 x 960: 20 MB against
        // 33 MB for the demo); near the source's size the range coder wins
        // (320 x 240: 7 MB against 10 MB).
        const bool small = std::int64_t{width} * height < std::int64_t{640} * 480;
        av_opt_set(codec->priv_data, "coder", small ? "range_def" : "rice", 0);
    }
}

bool VideoWriter::Encoder::OpenEncoder(const AVCodec* encoder, std::string& error) {
    int code = avcodec_open2(codec, encoder, nullptr);
    if (code < 0) {
        return Fail("start the encoder", code, error);
    }
    code = avcodec_parameters_from_context(stream->codecpar, codec);
    if (code < 0) {
        return Fail("start the encoder", code, error);
    }
    stream->time_base = codec->time_base;
    stream->sample_aspect_ratio = codec->sample_aspect_ratio;
    stream->avg_frame_rate = codec->framerate;

    for (AVFrame* input : inputs) {
        input->format = codec->pix_fmt;
        input->width = width;
        input->height = height;
        code = av_frame_get_buffer(input, 0);
        if (code < 0) {
            return Fail("start the encoder", code, error);
        }
    }
    return true;
}

bool VideoWriter::Encoder::WriteHeader(std::string& error) {
    AVDictionary* options = nullptr;
    if (format == VideoFormat::kMp4 && sink.Seekable() && sink.Readable()) {
        // The index is known only at the end; it is then written first and
        // the frames are moved behind it, read back from the sink.
        av_dict_set(&options, "movflags", "+faststart", 0);
        container->opaque = this;
        container->io_open = &Encoder::OpenReadBack;
        container->io_close2 = &Encoder::CloseReadBack;
    } else if (format == VideoFormat::kMp4) {
        // Without going back there is no index to patch at the end: the
        // index goes first, empty, and each key frame starts a fragment.
        av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
    }
    const int code = avformat_write_header(container, &options);
    av_dict_free(&options);
    if (code < 0) {
        return Fail("write the header", code, error);
    }
    return true;
}

void VideoWriter::Encoder::Paint(const std::uint8_t* frame, std::uint8_t* pixels, int pitch) const {
    const auto rowBytes = static_cast<std::size_t>(width) * sizeof(std::uint32_t);
    const auto left = static_cast<std::size_t>(picture.x);
    const auto right = static_cast<std::size_t>(width - picture.x - picture.width);
    for (int y = 0; y < height; ++y) {
        auto* row =
            reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * pitch);
        const int inside = y - picture.y;
        if (inside < 0 || inside >= picture.height) {
            std::memset(row, 0, rowBytes);
            continue;
        }
        const auto r = static_cast<std::size_t>(inside);
        if (inside > 0 && sourceRows[r] == sourceRows[r - 1]) {
            std::memcpy(row, pixels + static_cast<std::ptrdiff_t>(y - 1) * pitch, rowBytes);
            continue;
        }
        const std::uint8_t* source = ImageRow(frame, sourceRows[r]);
        std::fill_n(row, left, 0u);
        std::uint32_t* out = row + left;
        for (const int column : sourceColumns) {
            *out++ = colours[source[column]] & 0x00FFFFFFu;
        }
        std::fill_n(out, right, 0u);
    }
}

// Every colour once through libswscale, as a 2 x 2 block of its own so that
// the halved chroma planes hold it unmixed: the video's colours are then
// FFmpeg's own full-range RGB to limited-range BT.709, as the stream is
// tagged, and each video pixel is a table lookup.
bool VideoWriter::Encoder::ConvertPalette(std::string& error) {
    constexpr std::size_t kBlocksWide = 256;
    constexpr int kRgbWidth = 2 * kBlocksWide;
    std::vector<std::uint32_t> blocks(std::size_t{kRgbWidth} * 2);
    for (std::size_t i = 0; i < kBlocksWide; ++i) {
        for (const std::size_t k :
             {std::size_t{0}, std::size_t{1}, std::size_t{kRgbWidth}, std::size_t{kRgbWidth} + 1}) {
            blocks[2 * i + k] = colours[i] & 0x00FFFFFFu;
        }
    }
    SwsContext* converter =
        sws_getContext(kRgbWidth, 2, AV_PIX_FMT_0RGB32, kRgbWidth, 2, AV_PIX_FMT_YUV420P,
                       SWS_POINT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (converter == nullptr) {
        return Fail("convert the palette", AVERROR(ENOMEM), error);
    }
    const int* matrix = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(converter, matrix, 1, matrix, 0, 0, 1 << 16, 1 << 16);
    std::vector<std::uint8_t> luma(static_cast<std::size_t>(kRgbWidth) * 2);
    std::vector<std::uint8_t> blue(kBlocksWide);
    std::vector<std::uint8_t> red(kBlocksWide);
    const std::uint8_t* const source[1] = {reinterpret_cast<const std::uint8_t*>(blocks.data())};
    const int sourcePitch[1] = {kRgbWidth * static_cast<int>(sizeof(std::uint32_t))};
    std::uint8_t* const planes[3] = {luma.data(), blue.data(), red.data()};
    const int pitches[3] = {kRgbWidth, kBlocksWide, kBlocksWide};
    const int rows = sws_scale(converter, source, sourcePitch, 0, 2, planes, pitches);
    sws_freeContext(converter);
    if (rows != 2) {
        return Fail("convert the palette", rows < 0 ? rows : AVERROR(EINVAL), error);
    }
    for (std::size_t i = 0; i < kBlocksWide; ++i) {
        lumaOf[i] = luma[2 * i];
        blueOf[i] = blue[i];
        redOf[i] = red[i];
    }
    // Black in limited range: no light, no colour.
    lumaOf[kBar] = 16;
    blueOf[kBar] = 128;
    redOf[kBar] = 128;
    const auto sums =
        static_cast<std::size_t>(tv::kScreenHeight + 1) * static_cast<std::size_t>(width / 2);
    blueSums.assign(sums, 0);
    redSums.assign(sums, 0);
    chromaColumns.assign(static_cast<std::size_t>(width), tv::kScreenWidth);
    for (std::size_t x = 0; x < sourceColumns.size(); ++x) {
        chromaColumns[static_cast<std::size_t>(picture.x) + x] = sourceColumns[x];
    }
    chromaRows.assign(static_cast<std::size_t>(height), tv::kScreenHeight);
    for (std::size_t y = 0; y < sourceRows.size(); ++y) {
        chromaRows[static_cast<std::size_t>(picture.y) + y] = sourceRows[y];
    }
    return true;
}

void VideoWriter::Encoder::PaintLuma(const std::uint8_t* frame, std::uint8_t* plane,
                                     int pitch) const {
    const std::uint8_t kBlack = lumaOf[kBar];
    const auto left = static_cast<std::size_t>(picture.x);
    const auto right = static_cast<std::size_t>(width - picture.x - picture.width);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = plane + static_cast<std::ptrdiff_t>(y) * pitch;
        const int inside = y - picture.y;
        if (inside < 0 || inside >= picture.height) {
            std::memset(row, kBlack, static_cast<std::size_t>(width));
            continue;
        }
        const auto r = static_cast<std::size_t>(inside);
        if (inside > 0 && sourceRows[r] == sourceRows[r - 1]) {
            std::memcpy(row, row - pitch, static_cast<std::size_t>(width));
            continue;
        }
        const std::uint8_t* source = ImageRow(frame, sourceRows[r]);
        std::memset(row, kBlack, left);
        std::uint8_t* out = row + left;
        for (const int column : sourceColumns) {
            *out++ = lumaOf[source[column]];
        }
        std::memset(out, kBlack, right);
    }
}

// Each chroma sample covers 2 x 2 video pixels and takes their mean. The
// enlarged picture repeats source rows, so the sums over each sample's two
// columns are taken once per source row (the bars' black as one more row and
// column), and each chroma row adds the sums of its two source rows.
void VideoWriter::Encoder::PaintChroma(const std::uint8_t* frame, std::uint8_t* blue, int bluePitch,
                                       std::uint8_t* red, int redPitch) {
    const auto half = static_cast<std::size_t>(width / 2);
    for (int y = 0; y <= tv::kScreenHeight; ++y) {
        const std::uint8_t* source = y < tv::kScreenHeight ? ImageRow(frame, y) : nullptr;
        const auto at = [&](int column) -> std::uint16_t {
            return source == nullptr || column == tv::kScreenWidth ? kBar : source[column];
        };
        std::uint16_t* blueRow = blueSums.data() + static_cast<std::size_t>(y) * half;
        std::uint16_t* redRow = redSums.data() + static_cast<std::size_t>(y) * half;
        for (std::size_t x = 0; x < half; ++x) {
            const std::uint16_t left = at(chromaColumns[2 * x]);
            const std::uint16_t right = at(chromaColumns[2 * x + 1]);
            blueRow[x] = static_cast<std::uint16_t>(blueOf[left] + blueOf[right]);
            redRow[x] = static_cast<std::uint16_t>(redOf[left] + redOf[right]);
        }
    }
    int previousUpper = -1;
    int previousLower = -1;
    for (int y = 0; y < height / 2; ++y) {
        std::uint8_t* blueRow = blue + static_cast<std::ptrdiff_t>(y) * bluePitch;
        std::uint8_t* redRow = red + static_cast<std::ptrdiff_t>(y) * redPitch;
        const int upper = chromaRows[2 * static_cast<std::size_t>(y)];
        const int lower = chromaRows[2 * static_cast<std::size_t>(y) + 1];
        if (upper == previousUpper && lower == previousLower) {
            std::memcpy(blueRow, blueRow - bluePitch, half);
            std::memcpy(redRow, redRow - redPitch, half);
            continue;
        }
        previousUpper = upper;
        previousLower = lower;
        const std::uint16_t* blueA = blueSums.data() + static_cast<std::size_t>(upper) * half;
        const std::uint16_t* blueB = blueSums.data() + static_cast<std::size_t>(lower) * half;
        const std::uint16_t* redA = redSums.data() + static_cast<std::size_t>(upper) * half;
        const std::uint16_t* redB = redSums.data() + static_cast<std::size_t>(lower) * half;
        for (std::size_t x = 0; x < half; ++x) {
            blueRow[x] = static_cast<std::uint8_t>((blueA[x] + blueB[x] + 2) / 4);
            redRow[x] = static_cast<std::uint8_t>((redA[x] + redB[x] + 2) / 4);
        }
    }
}

bool VideoWriter::Encoder::Send(AVFrame* frame, std::string& error) {
    int code = avcodec_send_frame(codec, frame);
    if (code < 0) {
        return Fail("encode", code, error);
    }
    for (;;) {
        code = avcodec_receive_packet(codec, packet);
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) {
            return true;
        }
        if (code < 0) {
            return Fail("encode", code, error);
        }
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        code = av_interleaved_write_frame(container, packet);
        if (code < 0 || sinkFailed) {
            return Fail("write a frame", code, error);
        }
    }
}

bool VideoWriter::Encoder::StartSender(std::string& error) {
    try {
        sender = std::thread([this] { SendQueued(); });
    } catch (const std::exception&) {
        return Fail("start the encoder", AVERROR(ENOMEM), error);
    }
    return true;
}

void VideoWriter::Encoder::SendQueued() {
    for (;;) {
        AVFrame* frame = nullptr;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return queued != nullptr || stopping; });
            if (queued == nullptr) {
                return;
            }
            frame = queued;
            queued = nullptr;
        }
        changed.notify_all();
        // An exception that left this thread would end the process.
        bool ok = false;
        bool outOfMemory = false;
        std::string error;
        try {
            ok = Send(frame, error);
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        }
        {
            const std::lock_guard lock(mutex);
            ++sent;
            if (!ok) {
                sendError = std::move(error);
                sendOutOfMemory = outOfMemory;
                stopping = true;
            }
        }
        changed.notify_all();
        if (!ok) {
            return;
        }
    }
}

bool VideoWriter::Encoder::StopSender(std::string& error) {
    if (sender.joinable()) {
        {
            const std::lock_guard lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        sender.join();
    }
    return !SendFailed(error);
}

bool VideoWriter::Encoder::SendFailed(std::string& error) const {
    if (sendOutOfMemory) {
        throw std::bad_alloc();
    }
    if (!sendError.empty()) {
        error = sendError;
        return true;
    }
    return false;
}

bool VideoWriter::Encoder::Encode(const std::uint8_t* frame, std::int64_t index,
                                  std::string& error) {
    AVFrame* input = inputs[index % 2];
    {
        // The picture was frame index - 2's: wait until that one is sent.
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return stopping || sent >= index - 1; });
        if (SendFailed(error)) {
            return false;
        }
    }
    // The encoder may still hold the picture; it then gets a new one.
    const int code = av_frame_make_writable(input);
    if (code < 0) {
        return Fail("encode", code, error);
    }
    input->pts = index;
    if (FactsOf(format).lossless) {
        Paint(frame, input->data[0], input->linesize[0]);
    } else {
        PaintLuma(frame, input->data[0], input->linesize[0]);
        PaintChroma(frame, input->data[1], input->linesize[1], input->data[2], input->linesize[2]);
    }
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return stopping || queued == nullptr; });
        if (SendFailed(error)) {
            return false;
        }
        queued = input;
    }
    changed.notify_all();
    return true;
}

bool VideoWriter::Encoder::Close(std::string& error) {
    if (!StopSender(error) || !Send(nullptr, error)) {
        return false;
    }
    int code = av_write_trailer(container);
    if (code < 0 || sinkFailed) {
        return Fail("finish", code, error);
    }
    avio_flush(io);
    if (io->error < 0 || sinkFailed) {
        return Fail("finish", io->error, error);
    }
    return true;
}

namespace {

VideoWriter::Encoder* OpenEncoder(ByteSink sink, const Palette& palette,
                                  const VideoSettings& settings, std::string& error) {
    auto encoder = std::make_unique<VideoWriter::Encoder>();
    encoder->sink = sink;
    return encoder->Open(palette, settings, error) ? encoder.release() : nullptr;
}

bool EncodeFrame(VideoWriter::Encoder* encoder, const std::uint8_t* frame, std::int64_t index,
                 std::string& error) {
    return encoder->Encode(frame, index, error);
}

bool CloseEncoder(VideoWriter::Encoder* encoder, std::string& error) {
    return encoder->Close(error);
}

void FreeEncoder(VideoWriter::Encoder* encoder) {
    delete encoder;
}

constexpr VideoPart kVideoPart = {OpenEncoder, EncodeFrame, CloseEncoder, FreeEncoder};

}  // namespace
}  // namespace flyover

// The video part's one export (output/video_part.h).
extern "C" __attribute__((visibility("default"))) const flyover::VideoPart* FlyoverVideoPart() {
    return &flyover::kVideoPart;
}
static_assert(std::is_same_v<decltype(&FlyoverVideoPart), flyover::VideoPartEntry>);
