#include "platform/media/VideoEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <vector>

#include "platform/media/MediaInput.h"

namespace lk::media {

namespace {

struct Formats {
    const char* suffix;
    const char* container;
    std::vector<const char*> video;
    std::vector<const char*> sound;
};

const Formats formats[] = {
    {".mp4", "mp4", {"libx264", "mpeg4"}, {"aac"}},
    {".webm", "webm", {"libvpx-vp9", "libvpx"}, {"libopus", "libvorbis"}},
};

const AVCodec* firstEncoder(const std::vector<const char*>& names) {
    for (const char* name : names) {
        if (const AVCodec* codec = avcodec_find_encoder_by_name(name)) return codec;
    }
    return nullptr;
}

bool endsWith(const std::string& text, const std::string& end) {
    if (text.size() < end.size()) return false;
    return std::equal(end.rbegin(), end.rend(), text.rbegin(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

} // namespace

struct VideoEncoder::State {
    AVFormatContext* format = nullptr;
    std::unique_ptr<AVCodecContext, CodecContextFree> video;
    std::unique_ptr<AVCodecContext, CodecContextFree> sound;
    AVStream* videoStream = nullptr;
    AVStream* soundStream = nullptr;
    std::unique_ptr<AVFrame, FrameFree> picture;
    std::unique_ptr<AVFrame, FrameFree> soundFrame;
    std::unique_ptr<AVPacket, PacketFree> packet;
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    AVAudioFifo* fifo = nullptr;
    int64_t soundPts = 0;
    int64_t lastIndex = -1;
    bool headerWritten = false;
    bool failed = false;
    bool finished = false;

    ~State() {
        if (fifo) av_audio_fifo_free(fifo);
        swr_free(&resampler);
        sws_freeContext(scaler);
        if (format) {
            if (!(format->oformat->flags & AVFMT_NOFILE)) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    // Sends frame (null: the end) and writes every packet the encoder gives back.
    bool encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
        if (avcodec_send_frame(codec, frame) < 0) return false;
        while (true) {
            int status = avcodec_receive_packet(codec, packet.get());
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return true;
            if (status < 0) return false;
            av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(format, packet.get()) < 0) return false;
        }
    }

    bool encodeSound(bool flush) {
        int frameSize = sound->frame_size > 0 ? sound->frame_size : 1024;
        while (av_audio_fifo_size(fifo) >= frameSize || (flush && av_audio_fifo_size(fifo) > 0)) {
            int count = std::min(frameSize, av_audio_fifo_size(fifo));
            AVFrame* frame = soundFrame.get();
            av_frame_unref(frame);
            frame->nb_samples = frameSize;
            frame->format = sound->sample_fmt;
            frame->sample_rate = sound->sample_rate;
            if (av_channel_layout_copy(&frame->ch_layout, &sound->ch_layout) < 0) return false;
            if (av_frame_get_buffer(frame, 0) < 0) return false;
            av_samples_set_silence(frame->extended_data, 0, frameSize, sound->ch_layout.nb_channels,
                                   sound->sample_fmt);
            if (av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->extended_data), count) < count)
                return false;
            frame->pts = soundPts;
            soundPts += frameSize;
            if (!encode(sound.get(), soundStream, frame)) return false;
        }
        return true;
    }
};

VideoEncoder::VideoEncoder(std::unique_ptr<State> state) : state_(std::move(state)) {}

VideoEncoder::~VideoEncoder() {
    if (state_ && !state_->finished) finish();
}

// The formats for path and their encoders; null with error set when something lacks.
static const Formats* formatsFor(const std::string& path, bool sound, const AVCodec** videoCodec,
                                 const AVCodec** soundCodec, std::string* error) {
    const Formats* chosen = nullptr;
    for (const Formats& candidate : formats) {
        if (endsWith(path, candidate.suffix)) chosen = &candidate;
    }
    if (!chosen) {
        *error = "cannot record a video as " + path + ": name it .mp4 or .webm";
        return nullptr;
    }
    *videoCodec = firstEncoder(chosen->video);
    *soundCodec = sound ? firstEncoder(chosen->sound) : nullptr;
    if (!*videoCodec || (sound && !*soundCodec)) {
        *error = std::string("cannot record a video as ") + path + ": this FFmpeg has no encoder for " +
                 chosen->suffix + (*videoCodec ? " sound" : " pictures");
        return nullptr;
    }
    return chosen;
}

bool VideoEncoder::canRecord(const std::string& path, bool sound, std::string* error) {
    const AVCodec* videoCodec = nullptr;
    const AVCodec* soundCodec = nullptr;
    return formatsFor(path, sound, &videoCodec, &soundCodec, error) != nullptr;
}

std::unique_ptr<VideoEncoder> VideoEncoder::open(const std::string& path, const Settings& settings,
                                                 std::string* error) {
    // The encoders' statistics would end every recording with a screenful on stderr.
    quietFFmpeg();
    const AVCodec* videoCodec = nullptr;
    const AVCodec* soundCodec = nullptr;
    const Formats* chosen = formatsFor(path, settings.sound, &videoCodec, &soundCodec, error);
    if (!chosen) return nullptr;
    auto state = std::make_unique<State>();
    auto fail = [&](const std::string& what, int code) {
        *error = "cannot record a video as " + path + ": " + what + (code < 0 ? ": " + errorText(code) : "");
        return nullptr;
    };
    int status = avformat_alloc_output_context2(&state->format, nullptr, chosen->container, path.c_str());
    if (status < 0 || !state->format) return fail("no container", status);

    int width = std::max(2, (settings.width + 1) & ~1), height = std::max(2, (settings.height + 1) & ~1);
    state->video.reset(avcodec_alloc_context3(videoCodec));
    AVCodecContext* video = state->video.get();
    video->width = width;
    video->height = height;
    video->time_base = AVRational{1, settings.framesPerSecond};
    video->framerate = AVRational{settings.framesPerSecond, 1};
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    video->gop_size = settings.framesPerSecond;
    if (state->format->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    if (std::string(videoCodec->name) == "libx264") {
        av_dict_set(&options, "preset", settings.fast ? "ultrafast" : "veryfast", 0);
        av_dict_set(&options, "crf", "20", 0);
    } else if (std::string(videoCodec->name).rfind("libvpx", 0) == 0) {
        av_dict_set(&options, "deadline", "realtime", 0);
        av_dict_set(&options, "cpu-used", "8", 0);
        video->bit_rate = 2'000'000;
    } else {
        video->bit_rate = 4'000'000;
    }
    status = avcodec_open2(video, videoCodec, &options);
    av_dict_free(&options);
    if (status < 0) return fail(std::string("cannot start ") + videoCodec->name, status);
    state->videoStream = avformat_new_stream(state->format, nullptr);
    avcodec_parameters_from_context(state->videoStream->codecpar, video);
    state->videoStream->time_base = video->time_base;

    if (soundCodec) {
        state->sound.reset(avcodec_alloc_context3(soundCodec));
        AVCodecContext* sound = state->sound.get();
        sound->sample_rate = settings.soundRate;
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        av_channel_layout_copy(&sound->ch_layout, &stereo);
        sound->sample_fmt = soundCodec->sample_fmts ? soundCodec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
        sound->bit_rate = 128'000;
        sound->time_base = AVRational{1, settings.soundRate};
        if (state->format->oformat->flags & AVFMT_GLOBALHEADER) sound->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        status = avcodec_open2(sound, soundCodec, nullptr);
        if (status < 0) return fail(std::string("cannot start ") + soundCodec->name, status);
        state->soundStream = avformat_new_stream(state->format, nullptr);
        avcodec_parameters_from_context(state->soundStream->codecpar, sound);
        state->soundStream->time_base = sound->time_base;
        status =
            swr_alloc_set_opts2(&state->resampler, &sound->ch_layout, sound->sample_fmt, sound->sample_rate,
                                &stereo, AV_SAMPLE_FMT_S16, settings.soundRate, 0, nullptr);
        if (status < 0 || swr_init(state->resampler) < 0) return fail("cannot convert the sound", status);
        state->fifo =
            av_audio_fifo_alloc(sound->sample_fmt, 2, sound->frame_size > 0 ? sound->frame_size : 1024);
        state->soundFrame.reset(av_frame_alloc());
    }

    state->picture.reset(av_frame_alloc());
    state->picture->format = video->pix_fmt;
    state->picture->width = width;
    state->picture->height = height;
    if (av_frame_get_buffer(state->picture.get(), 0) < 0) return fail("out of memory", 0);
    state->packet.reset(av_packet_alloc());

    if (!(state->format->oformat->flags & AVFMT_NOFILE)) {
        status = avio_open(&state->format->pb, path.c_str(), AVIO_FLAG_WRITE);
        if (status < 0) return fail("cannot write the file", status);
    }
    status = avformat_write_header(state->format, nullptr);
    if (status < 0) return fail("cannot write the file", status);
    state->headerWritten = true;
    return std::unique_ptr<VideoEncoder>(new VideoEncoder(std::move(state)));
}

bool VideoEncoder::addFrame(const uint8_t* rgba, int width, int height, int64_t index) {
    State& s = *state_;
    if (s.failed || s.finished || width <= 0 || height <= 0 || index <= s.lastIndex) return false;
    AVCodecContext* video = s.video.get();
    s.scaler = sws_getCachedContext(s.scaler, width, height, AV_PIX_FMT_RGBA, video->width, video->height,
                                    AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr);
    if (!s.scaler || av_frame_make_writable(s.picture.get()) < 0) return !(s.failed = true);
    // Bottom-up rows: start at the last one and step backwards.
    const uint8_t* rows[1] = {rgba + static_cast<std::size_t>(height - 1) * width * 4};
    int strides[1] = {-width * 4};
    sws_scale(s.scaler, rows, strides, 0, height, s.picture->data, s.picture->linesize);
    s.picture->pts = index;
    s.lastIndex = index;
    if (!s.encode(video, s.videoStream, s.picture.get())) s.failed = true;
    return !s.failed;
}

bool VideoEncoder::addSound(const int16_t* samples, int frames) {
    State& s = *state_;
    if (s.failed || s.finished || !s.sound || frames <= 0) return false;
    int capacity = swr_get_out_samples(s.resampler, frames);
    uint8_t** converted = nullptr;
    if (av_samples_alloc_array_and_samples(&converted, nullptr, 2, capacity, s.sound->sample_fmt, 0) < 0)
        return !(s.failed = true);
    const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(samples)};
    int count = swr_convert(s.resampler, converted, capacity, in, frames);
    bool ok = count >= 0 &&
              av_audio_fifo_write(s.fifo, reinterpret_cast<void**>(converted), count) == count &&
              s.encodeSound(false);
    av_freep(&converted[0]);
    av_freep(&converted);
    if (!ok) s.failed = true;
    return ok;
}

bool VideoEncoder::finish() {
    State& s = *state_;
    if (s.finished) return !s.failed;
    s.finished = true;
    if (s.sound && !s.failed)
        s.failed = !s.encodeSound(true) || !s.encode(s.sound.get(), s.soundStream, nullptr);
    if (!s.failed) s.failed = !s.encode(s.video.get(), s.videoStream, nullptr);
    if (s.headerWritten && av_write_trailer(s.format) < 0) s.failed = true;
    if (!(s.format->oformat->flags & AVFMT_NOFILE)) avio_closep(&s.format->pb);
    return !s.failed;
}

std::string VideoEncoder::videoCodecName() const { return state_->video->codec->name; }

} // namespace lk::media
