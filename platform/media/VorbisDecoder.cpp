#include "platform/media/VorbisDecoder.h"

#include <algorithm>

#include "platform/media/Mixdown.h"

namespace lk::media {

namespace {

// Damaged pages are skipped; this many in a row means the rest is noise.
constexpr int kMaxReadErrors = 100;
constexpr std::size_t kReadBytes = 16384;

} // namespace

VorbisDecoder::~VorbisDecoder() {
    if (open_) ov_clear(&file_);
}

bool VorbisDecoder::open(const std::string& path) {
    if (ov_fopen(path.c_str(), &file_) != 0) return false;
    open_ = true;
    const vorbis_info* info = ov_info(&file_, -1);
    if (!info || info->channels <= 0 || info->rate <= 0) return false;
    channels_ = info->channels;
    rate_ = static_cast<int>(info->rate);
    return true;
}

std::size_t VorbisDecoder::decode(std::vector<int16_t>& out, std::size_t minFrames) {
    const std::size_t frameBytes = static_cast<std::size_t>(channels_) * sizeof(int16_t);
    std::size_t added = 0;
    int errors = 0;
    int section = 0;
    while (added < minFrames && !ended_) {
        std::size_t start = out.size();
        // Whole frames only: vorbisfile refuses a request smaller than one.
        std::size_t request = std::max<std::size_t>(1, kReadBytes / frameBytes) * frameBytes;
        out.resize(start + request / sizeof(int16_t));
        long result = ov_read(&file_, reinterpret_cast<char*>(out.data() + start), static_cast<int>(request),
                              0, 2, 1, &section);
        std::size_t frames = result > 0 ? static_cast<std::size_t>(result) / frameBytes : 0;
        out.resize(start + frames * static_cast<std::size_t>(channels_));
        if (result > 0) {
            mixToMono(out, start, channels_ > 2 ? channels_ : 1);
            added += frames;
            errors = 0;
        } else if (result == 0 || ++errors >= kMaxReadErrors) {
            ended_ = true;
        }
    }
    return added;
}

bool VorbisDecoder::rewind() {
    if (ov_pcm_seek(&file_, 0) != 0) return false;
    ended_ = false;
    return true;
}

} // namespace lk::media
