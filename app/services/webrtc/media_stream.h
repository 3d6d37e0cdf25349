#pragma once

#include "app/services/webrtc/media_stream_track.h"

#include <memory>
#include <string>
#include <vector>

namespace pv {

// A group of tracks shown or sent together (a screen with its system audio, a camera). Plain value
// holder; main thread only.
class MediaStream final {
public:
    explicit MediaStream(std::string id, std::vector<std::shared_ptr<MediaStreamTrack>> tracks = {});

    const std::string& id() const { return id_; }
    const std::vector<std::shared_ptr<MediaStreamTrack>>& tracks() const { return tracks_; }
    std::vector<std::shared_ptr<MediaStreamTrack>> tracks(MediaKind kind) const;
    std::shared_ptr<MediaStreamTrack> firstTrack(MediaKind kind) const;

    void addTrack(std::shared_ptr<MediaStreamTrack> track);
    void removeTrack(const std::shared_ptr<MediaStreamTrack>& track);
    // Stops every track and forgets them.
    void dispose();

private:
    std::string id_;
    std::vector<std::shared_ptr<MediaStreamTrack>> tracks_;
};

}  // namespace pv
