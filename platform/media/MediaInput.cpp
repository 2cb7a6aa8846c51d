#include "platform/media/MediaInput.h"

#include <mutex>

extern "C" {
#include <libavutil/time.h>
}

namespace lk::media {

namespace {

// FFmpeg's own warnings about damaged files would reach the terminal; the
// readers report failures in their own words.
// Demuxer names as FFmpeg lists them; "mov" covers mp4 and m4a.
constexpr const char* kContainers = "caf,ogg,wav,w64,aiff,mp3,mov,m4a,flac,aac";

// Long enough for any real file on a slow disk, even on a loaded machine.
constexpr int64_t kDeadlineMicroseconds = 10 * 1000 * 1000;

} // namespace

// FFmpeg's own warnings about damaged files would reach the terminal; the
// readers report failures in their own words.
void quietFFmpeg() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

MediaInput::~MediaInput() {
    avcodec_free_context(&decoder_);
    // Both calls accept a pointer that is still null, so this also cleans up after an open that
    // stopped halfway.
    avformat_close_input(&format_);
}

void MediaInput::startDeadline() { deadline_ = av_gettime_relative() + kDeadlineMicroseconds; }

int MediaInput::pastDeadline(void* input) {
    return av_gettime_relative() > static_cast<MediaInput*>(input)->deadline_ ? 1 : 0;
}

bool MediaInput::open(const std::string& path) {
    quietFFmpeg();
    format_ = avformat_alloc_context();
    if (!format_) {
        error_ = errorText(AVERROR(ENOMEM));
        return false;
    }
    format_->interrupt_callback = {&MediaInput::pastDeadline, this};
    startDeadline();
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", kContainers, 0);
    // The file: prefix keeps a name like "x:y" or "concat:a|b" from naming a protocol.
    std::string url = "file:" + path;
    int result = avformat_open_input(&format_, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (result < 0) {
        error_ = errorText(result);
        return false;
    }
    startDeadline();
    result = avformat_find_stream_info(format_, nullptr);
    if (result < 0) {
        error_ = errorText(result);
        return false;
    }
    streamIndex_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (streamIndex_ < 0) {
        error_ = "no audio in the file";
        return false;
    }
    return true;
}

bool MediaInput::openDecoder() {
    const AVCodecParameters* parameters = stream()->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec) {
        error_ = "no decoder for its audio";
        return false;
    }
    decoder_ = avcodec_alloc_context3(codec);
    // A failed allocation becomes ENOMEM so that the one check below covers all three steps.
    int result = decoder_ ? avcodec_parameters_to_context(decoder_, parameters) : AVERROR(ENOMEM);
    if (result >= 0) result = avcodec_open2(decoder_, codec, nullptr);
    if (result < 0) {
        error_ = errorText(result);
        return false;
    }
    return true;
}

bool MediaInput::readPacket(AVPacket* packet) {
    startDeadline();
    for (;;) {
        int result = av_read_frame(format_, packet);
        if (result < 0) {
            readFailed_ = result != AVERROR_EOF;
            if (readFailed_) error_ = errorText(result);
            return false;
        }
        if (packet->stream_index == streamIndex_) return true;
        av_packet_unref(packet);
    }
}

bool MediaInput::rewind() {
    readFailed_ = false;
    startDeadline();
    if (av_seek_frame(format_, streamIndex_, 0, AVSEEK_FLAG_BACKWARD) < 0 &&
        avformat_seek_file(format_, -1, INT64_MIN, 0, INT64_MAX, 0) < 0)
        return false;
    if (decoder_) avcodec_flush_buffers(decoder_);
    return true;
}

} // namespace lk::media
