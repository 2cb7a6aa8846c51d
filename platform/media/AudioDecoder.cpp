/*
 * Decodes an audio file with FFmpeg into interleaved 16-bit samples, keeping the source's sample
 * rate. Call open first, as the other methods use its stream and decoder, then setOutputChannels,
 * which builds the resampler. decode pulls frames from the codec, feeds it packets when it runs
 * dry, and passes each frame to convert, which appends to the caller's vector and rebuilds the
 * resampler when the input format changes. Once the end is reached, decode adds nothing until
 * rewind succeeds.
 */
#include "platform/media/AudioDecoder.h"

extern "C" {
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace lk::media {

namespace {

// Damaged packets are skipped; this many in a row means the rest is noise.
constexpr int kMaxConsecutiveErrors = 100;

// An unspecified two-channel layout becomes stereo, and a missing count becomes mono. The result
// may own memory, so its holder must uninit it.
AVChannelLayout layoutOf(const AVChannelLayout& layout) {
    AVChannelLayout result{};
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC || layout.nb_channels <= 0) {
        av_channel_layout_default(&result, layout.nb_channels > 0 ? layout.nb_channels : 1);
    } else {
        av_channel_layout_copy(&result, &layout);
    }
    return result;
}

} // namespace

AudioDecoder::AudioDecoder() : frame_(av_frame_alloc()), packet_(av_packet_alloc()) {}

AudioDecoder::~AudioDecoder() {
    swr_free(&resampler_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    av_channel_layout_uninit(&inLayout_);
}

bool AudioDecoder::open(const std::string& path) { return input_.open(path) && input_.openDecoder(); }

int AudioDecoder::fileChannels() const { return input_.stream()->codecpar->ch_layout.nb_channels; }

int AudioDecoder::sampleRate() const { return input_.stream()->codecpar->sample_rate; }

bool AudioDecoder::setOutputChannels(int channels) {
    outputChannels_ = channels;
    AVCodecContext* decoder = input_.decoder();
    return configure(decoder->ch_layout, decoder->sample_fmt, decoder->sample_rate);
}

// The layout passed in must not be inLayout_, which is cleared before it is read. swr_free also
// nulls the pointer, so after a failure resampler_ is null and convert tries again at the next
// frame.
bool AudioDecoder::configure(const AVChannelLayout& layout, int format, int rate) {
    swr_free(&resampler_);
    av_channel_layout_uninit(&inLayout_);
    inLayout_ = layoutOf(layout);
    inFormat_ = format;
    inRate_ = rate;
    if (rate <= 0 || format < 0) return false;
    AVChannelLayout outLayout{};
    av_channel_layout_default(&outLayout, outputChannels_);
    int result = swr_alloc_set_opts2(&resampler_, &outLayout, AV_SAMPLE_FMT_S16, rate, &inLayout_,
                                     static_cast<AVSampleFormat>(format), rate, 0, nullptr);
    if (result >= 0 && outputChannels_ == 1 && inLayout_.nb_channels == 2) {
        // An even mix: neither side is favoured and two full-scale sides cannot clip.
        const double half[] = {0.5, 0.5};
        // The last argument is the matrix stride. Sides of 20000 and 10000 mix to 15000. This has
        // to come before swr_init.
        result = swr_set_matrix(resampler_, half, 2);
    }
    if (result >= 0) result = swr_init(resampler_);
    if (result < 0) swr_free(&resampler_);
    return resampler_ != nullptr;
}

std::size_t AudioDecoder::convert(AVFrame* frame, std::vector<int16_t>& out) {
    bool changed = frame->format != inFormat_ || frame->sample_rate != inRate_ ||
                   frame->ch_layout.nb_channels != inLayout_.nb_channels;
    if ((changed || !resampler_) && !configure(frame->ch_layout, frame->format, frame->sample_rate)) return 0;
    // An upper bound in frames per channel, so the vector is grown first and trimmed afterwards:
    // for stereo, a capacity of 1024 adds 2048 values, and 1000 frames produced cut that back to
    // 2000.
    int capacity = swr_get_out_samples(resampler_, frame ? frame->nb_samples : 0);
    if (capacity <= 0) return 0;
    std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(capacity) * outputChannels_);
    auto* target = reinterpret_cast<uint8_t*>(out.data() + start);
    int produced = swr_convert(resampler_, &target, capacity,
                               const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (produced < 0) produced = 0;
    out.resize(start + static_cast<std::size_t>(produced) * outputChannels_);
    return static_cast<std::size_t>(produced);
}

// Whole frames are converted, so the count returned may exceed minFrames; it falls short only when
// ended_ is set.
std::size_t AudioDecoder::decode(std::vector<int16_t>& out, std::size_t minFrames) {
    std::size_t added = 0;
    int errors = 0;
    AVCodecContext* decoder = input_.decoder();
    while (added < minFrames && !ended_) {
        int result = avcodec_receive_frame(decoder, frame_);
        if (result == 0) {
            added += convert(frame_, out);
            av_frame_unref(frame_);
            errors = 0;
            continue;
        }
        if (result == AVERROR_EOF) {
            ended_ = true;
            break;
        }
        if (result != AVERROR(EAGAIN)) {
            // Failed receives and sends share this count, and a decoded frame resets it.
            if (++errors >= kMaxConsecutiveErrors) ended_ = true;
            continue;
        }
        // A draining decoder has no more input to wait for, so a request for more also means the
        // end.
        if (draining_) {
            ended_ = true;
            break;
        }
        if (!input_.readPacket(packet_)) {
            failed_ = input_.readFailed();
            draining_ = true;
            // A null packet starts draining: frames the codec still holds come out in later passes
            // of the loop.
            avcodec_send_packet(decoder, nullptr);
            continue;
        }
        result = avcodec_send_packet(decoder, packet_);
        av_packet_unref(packet_);
        if (result < 0 && result != AVERROR(EAGAIN) && ++errors >= kMaxConsecutiveErrors) ended_ = true;
    }
    return added;
}

bool AudioDecoder::rewind() {
    // The flags are cleared only after the input has gone back, so a failed rewind leaves them as
    // they were.
    if (!input_.rewind()) return false;
    draining_ = false;
    ended_ = false;
    failed_ = false;
    return true;
}

} // namespace lk::media
