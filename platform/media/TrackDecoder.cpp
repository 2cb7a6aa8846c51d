#include "platform/media/TrackDecoder.h"

#include "platform/media/AudioDecoder.h"
#include "platform/media/VorbisDecoder.h"

namespace lk::media {

std::unique_ptr<TrackDecoder> openTrack(const std::string& path, std::string& error) {
    auto vorbis = std::make_unique<VorbisDecoder>();
    if (vorbis->open(path)) return vorbis;
    auto decoder = std::make_unique<AudioDecoder>();
    if (!decoder->open(path)) {
        error = decoder->error();
        return nullptr;
    }
    if (!decoder->setOutputChannels(decoder->fileChannels() == 1 ? 1 : 2)) {
        error = "cannot convert its samples";
        return nullptr;
    }
    return decoder;
}

} // namespace lk::media
