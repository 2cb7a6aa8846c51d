#include "platform/media/AudioFileReader.h"

#include "platform/media/AudioDecoder.h"
#include "platform/media/MediaInput.h"

namespace lk::media {

namespace {

bool isBigEndianPCM(AVCodecID codec) {
    switch (codec) {
    case AV_CODEC_ID_PCM_S16BE:
    case AV_CODEC_ID_PCM_U16BE:
    case AV_CODEC_ID_PCM_S24BE:
    case AV_CODEC_ID_PCM_U24BE:
    case AV_CODEC_ID_PCM_S32BE:
    case AV_CODEC_ID_PCM_U32BE:
    case AV_CODEC_ID_PCM_S64BE:
    case AV_CODEC_ID_PCM_F32BE:
    case AV_CODEC_ID_PCM_F64BE:
        return true;
    default:
        return false;
    }
}

bool isSignedPCM(AVCodecID codec) {
    switch (codec) {
    case AV_CODEC_ID_PCM_S8:
    case AV_CODEC_ID_PCM_S16LE:
    case AV_CODEC_ID_PCM_S16BE:
    case AV_CODEC_ID_PCM_S24LE:
    case AV_CODEC_ID_PCM_S24BE:
    case AV_CODEC_ID_PCM_S32LE:
    case AV_CODEC_ID_PCM_S32BE:
    case AV_CODEC_ID_PCM_S64LE:
    case AV_CODEC_ID_PCM_S64BE:
        return true;
    default:
        return false;
    }
}

// Lists the little-endian and single-byte codecs; the big-endian ones are added by the default
// branch, so both functions share one list of them.
bool isLinearPCM(AVCodecID codec) {
    switch (codec) {
    case AV_CODEC_ID_PCM_S8:
    case AV_CODEC_ID_PCM_U8:
    case AV_CODEC_ID_PCM_S16LE:
    case AV_CODEC_ID_PCM_U16LE:
    case AV_CODEC_ID_PCM_S24LE:
    case AV_CODEC_ID_PCM_U24LE:
    case AV_CODEC_ID_PCM_S32LE:
    case AV_CODEC_ID_PCM_U32LE:
    case AV_CODEC_ID_PCM_S64LE:
    case AV_CODEC_ID_PCM_F32LE:
    case AV_CODEC_ID_PCM_F64LE:
        return true;
    default:
        return isBigEndianPCM(codec);
    }
}

} // namespace

struct StoredAudioFile::Impl {
    MediaInput input;
};

StoredAudioFile::StoredAudioFile() : impl_(new Impl) {}

StoredAudioFile::~StoredAudioFile() { delete impl_; }

const std::string& StoredAudioFile::error() const { return impl_->input.error(); }

bool StoredAudioFile::open(const std::string& path) {
    if (!impl_->input.open(path)) return false;
    const AVCodecParameters* parameters = impl_->input.stream()->codecpar;
    format_.linearPCM = isLinearPCM(parameters->codec_id);
    format_.bigEndian = isBigEndianPCM(parameters->codec_id);
    format_.signedSamples = isSignedPCM(parameters->codec_id);
    format_.channels = parameters->ch_layout.nb_channels;
    format_.bitsPerChannel = av_get_bits_per_sample(parameters->codec_id);
    format_.sampleRate = parameters->sample_rate;
    return true;
}

bool StoredAudioFile::readBytes(std::vector<uint8_t>& bytes) {
    AVPacket* packet = av_packet_alloc();
    if (!packet) return false;
    bool ok = true;
    while (impl_->input.readPacket(packet)) {
        // Tested before the append, so a packet that would cross the cap is dropped whole. Bytes
        // already in the vector count too.
        if (bytes.size() + static_cast<std::size_t>(packet->size) > kMaxDecodedBytes) {
            av_packet_unref(packet);
            break;
        }
        bytes.insert(bytes.end(), packet->data, packet->data + packet->size);
        av_packet_unref(packet);
    }
    // The loop ends alike at the end of the file and on an error; only this tells them apart.
    if (impl_->input.readFailed()) ok = false;
    av_packet_free(&packet);
    return ok;
}

ConvertStatus decodeToMono16(const std::string& path, MonoSound& sound) {
    AudioDecoder decoder;
    if (!decoder.open(path)) {
        sound.error = decoder.error();
        return ConvertStatus::failed;
    }
    if (decoder.fileChannels() > 2) {
        sound.error = "more than two channels";
        return ConvertStatus::failed;
    }
    sound.sampleRate = decoder.sampleRate();
    if (!decoder.setOutputChannels(1)) {
        sound.error = "cannot convert its samples";
        return ConvertStatus::noOutput;
    }
    constexpr std::size_t maxFrames = kMaxDecodedBytes / sizeof(int16_t);
    while (!decoder.ended() && sound.samples.size() < maxFrames) decoder.decode(sound.samples, 65536);
    // decode() treats 65536 as a minimum, so the last round can overshoot maxFrames.
    if (sound.samples.size() > maxFrames) sound.samples.resize(maxFrames);
    if (decoder.failed()) {
        sound.error = decoder.error();
        return ConvertStatus::failed;
    }
    return ConvertStatus::decoded;
}

} // namespace lk::media
