/*
 * Keeps an ordered list of shared track pointers and answers lookups by kind over it. Additions
 * skip null and duplicate pointers, removals drop every copy of a pointer, and dispose() stops
 * each held track before it empties the list.
 */
#include "app/services/webrtc/media_stream.h"

#include <algorithm>

namespace pv {

MediaStream::MediaStream(std::string id, std::vector<std::shared_ptr<MediaStreamTrack>> tracks)
    : id_(std::move(id)), tracks_(std::move(tracks))
{
}

std::vector<std::shared_ptr<MediaStreamTrack>> MediaStream::tracks(MediaKind kind) const
{
    std::vector<std::shared_ptr<MediaStreamTrack>> out;
    for (const auto& t : tracks_) {
        if (t->kind() == kind) out.push_back(t);
    }
    return out;
}

std::shared_ptr<MediaStreamTrack> MediaStream::firstTrack(MediaKind kind) const
{
    auto it = std::find_if(tracks_.begin(), tracks_.end(), [kind](const auto& t) { return t->kind() == kind; });
    return it == tracks_.end() ? nullptr : *it;
}

void MediaStream::addTrack(std::shared_ptr<MediaStreamTrack> track)
{
    // Duplicates are judged by pointer identity, so adding the same track twice keeps one entry.
    if (track && std::find(tracks_.begin(), tracks_.end(), track) == tracks_.end()) tracks_.push_back(std::move(track));
}

void MediaStream::removeTrack(const std::shared_ptr<MediaStreamTrack>& track)
{
    tracks_.erase(std::remove(tracks_.begin(), tracks_.end(), track), tracks_.end());
}

void MediaStream::dispose()
{
    for (const auto& t : tracks_) t->stop();
    tracks_.clear();
}

}  // namespace pv
