/*
 * Gives the video tests both sides of a comparison: the frames a file really holds and, worked out
 * without a video library, the pixels they should hold. ExpectedPicture and DecodeVideo produce
 * the same tightly packed layout, so their results can be compared byte for byte or passed to
 * Psnr. Decoding runs packet by packet through decoder and colour converter, with one ok flag
 * carrying a failure past the remaining steps to a shared clean-up.
 */
#include "video_test_support.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cmath>

namespace hosttest {

Picture ExpectedPicture(const std::uint8_t* frame, const flyover::Palette& palette, int width,
                        int height) {
    int pictureWidth = width;
    int pictureHeight = height;
    // Cross-multiplied to compare with 4:3 in whole numbers. 500 x 250 is wider (1500 >= 1000), so
    // the picture becomes 333 wide with left = 83, and the odd spare column falls on the right.
    if (width * 3 >= height * 4) {
        pictureWidth = static_cast<int>(std::lround(height * 4.0 / 3.0));
    } else {
        pictureHeight = static_cast<int>(std::lround(width * 3.0 / 4.0));
    }
    const int left = (width - pictureWidth) / 2;
    const int top = (height - pictureHeight) / 2;
    Picture picture(static_cast<std::size_t>(width) * height * 3, 0);
    for (int y = top; y < top + pictureHeight; ++y) {
        // Adding half a pixel samples at the centre and keeps the row within 0 to 199: at 480
        // high, the last line gives 479.5 * 200 / 480 = 199.8, so 199.
        const int row = static_cast<int>(std::floor((y - top + 0.5) * 200.0 / pictureHeight));
        for (int x = left; x < left + pictureWidth; ++x) {
            const int column =
                static_cast<int>(std::floor((x - left + 0.5) * 320.0 / pictureWidth));
            // The buffer is bottom-up: picture row 0 is buffer row 199.
            const flyover::Rgb c = palette[frame[(199 - row) * 320 + column]];
            std::uint8_t* out = &picture[(static_cast<std::size_t>(y) * width + x) * 3];
            out[0] = c.r;
            out[1] = c.g;
            out[2] = c.b;
        }
    }
    return picture;
}

double Psnr(const Picture& a, const Picture& b) {
    double squares = 0.0;
    // Both pictures must have the same size and not be empty: a alone sets the loop's end and the
    // divisor.
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double d = static_cast<double>(a[i]) - static_cast<double>(b[i]);
        squares += d * d;
    }
    const double mse = squares / static_cast<double>(a.size());
    // Equal pictures would divide by zero, hence the fixed 99. An error of 8 in every byte gives
    // mse 64, about 30.1 dB.
    return mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

std::optional<DecodedVideo> DecodeVideo(const std::string& path, std::string& error) {
    AVFormatContext* container = nullptr;
    if (avformat_open_input(&container, path.c_str(), nullptr, nullptr) < 0) {
        error = "cannot open " + path;
        return std::nullopt;
    }
    DecodedVideo video;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* converter = nullptr;
    // A failure here leaves stream and decoder null, so the one test of decoder below covers both
    // steps.
    bool ok = avformat_find_stream_info(container, nullptr) >= 0 && container->nb_streams == 1;
    const AVStream* stream = ok ? container->streams[0] : nullptr;
    const AVCodec* decoder = ok ? avcodec_find_decoder(stream->codecpar->codec_id) : nullptr;
    ok = decoder != nullptr;
    if (ok) {
        video.codec = stream->codecpar->codec_id;
        video.pixelFormat = stream->codecpar->format;
        video.width = stream->codecpar->width;
        video.height = stream->codecpar->height;
        video.frameRate = stream->avg_frame_rate;
        video.sampleAspect = stream->sample_aspect_ratio;
        if (container->duration != AV_NOPTS_VALUE) {
            video.seconds = static_cast<double>(container->duration) / AV_TIME_BASE;
        }
        codec = avcodec_alloc_context3(decoder);
        ok = codec != nullptr && avcodec_parameters_to_context(codec, stream->codecpar) >= 0 &&
             avcodec_open2(codec, decoder, nullptr) >= 0;
    }
    // One packet may yield no frame or several, so this drains the decoder until it has none
    // ready.
    const auto receive = [&]() {
        while (ok && avcodec_receive_frame(codec, frame) == 0) {
            const auto format = static_cast<AVPixelFormat>(frame->format);
            if (converter == nullptr) {
                converter = sws_getContext(frame->width, frame->height, format, frame->width,
                                           frame->height, AV_PIX_FMT_RGB24,
                                           SWS_BILINEAR | SWS_FULL_CHR_H_INT | SWS_ACCURATE_RND,
                                           nullptr, nullptr, nullptr);
                // Without these coefficients swscale would assume BT.601 and shift the colours.
                // The 0 and 1 select limited range in, full range out; 1 << 16 is 1.0 in fixed
                // point.
                const int* matrix = sws_getCoefficients(SWS_CS_ITU709);
                if (converter == nullptr ||
                    (format == AV_PIX_FMT_YUV420P &&
                     sws_setColorspaceDetails(converter, matrix, 0, matrix, 1, 0, 1 << 16,
                                              1 << 16) < 0)) {
                    ok = false;
                    return;
                }
            }
            Picture rgb(static_cast<std::size_t>(frame->width) * frame->height * 3);
            std::uint8_t* planes[1] = {rgb.data()};
            const int pitches[1] = {frame->width * 3};
            sws_scale(converter, frame->data, frame->linesize, 0, frame->height, planes, pitches);
            video.frames.push_back(std::move(rgb));
            // Timestamps count ticks of the stream's time base: at 1/1000, 14 ticks become 0.014
            // s.
            video.times.push_back(static_cast<double>(frame->best_effort_timestamp) *
                                  av_q2d(stream->time_base));
        }
    };
    while (ok && av_read_frame(container, packet) >= 0) {
        ok = avcodec_send_packet(codec, packet) >= 0;
        av_packet_unref(packet);
        receive();
    }
    if (ok) {
        // A null packet starts draining; without it, frames the decoder still holds back would be
        // missing from the end.
        avcodec_send_packet(codec, nullptr);
        receive();
    }
    // These calls accept null, so this also serves runs that stopped early. The container goes
    // last because it owns stream.
    sws_freeContext(converter);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&container);
    if (!ok) {
        error = "cannot decode " + path;
        return std::nullopt;
    }
    return video;
}

}  // namespace hosttest
