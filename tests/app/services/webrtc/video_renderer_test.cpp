/*
 * Checks that VideoRenderer picks the video track out of a stream that also holds audio and shows
 * only that track's newest frame. It must announce the frame size only when it changes, drop the
 * picture when the track stops, ignore a replaced stream's old track, and clear everything on
 * dispose.
 */
#include "app/services/webrtc/video_renderer.h"

#include "tests/support/webrtc/fake_media_stream_track.h"

#include <gtest/gtest.h>
#include <QSignalSpy>

namespace pv {
namespace {

// A solid picture of the given size; the assertions here look only at its size.
QImage picture(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::blue);
    return image;
}

TEST(VideoRendererTest, ShowsTheNewestFrameOfTheFirstVideoTrack)
{
    auto audio = std::make_shared<FakeMediaStreamTrack>(MediaKind::audio, "a");
    auto video = std::make_shared<FakeMediaStreamTrack>(MediaKind::video, "v");
    auto stream = std::make_shared<MediaStream>("s", std::vector<std::shared_ptr<MediaStreamTrack>>{audio, video});
    VideoRenderer renderer;
    QSignalSpy sizes(&renderer, &VideoRenderer::frameSizeChanged);
    renderer.setStream(stream);
    EXPECT_TRUE(renderer.hasVideo());
    EXPECT_TRUE(renderer.frame().isNull());

    video->pushFrameForTests(picture(64, 48));
    video->pushFrameForTests(picture(64, 48));
    video->pushFrameForTests(picture(32, 24));
    EXPECT_EQ(renderer.frameSize(), QSize(32, 24));
    // 64×48 (first frame), 64×48 (same) and 32×24 give two announcements: the first frame's size
    // and the change to 32×24.
    ASSERT_EQ(sizes.count(), 2) << "only real size changes are announced";

    // The track ends: the picture goes. A new stream replaces the old track's frames.
    video->stop();
    EXPECT_TRUE(renderer.frame().isNull());
    auto other = std::make_shared<FakeMediaStreamTrack>(MediaKind::video, "v2");
    renderer.setStream(std::make_shared<MediaStream>("s2", std::vector<std::shared_ptr<MediaStreamTrack>>{other}));
    // The stopped, replaced track still produces a frame here, and the renderer must ignore it.
    video->pushFrameForTests(picture(8, 8));
    EXPECT_TRUE(renderer.frame().isNull()) << "the old track is no longer shown";
    other->pushFrameForTests(picture(16, 16));
    EXPECT_EQ(renderer.frameSize(), QSize(16, 16));

    renderer.dispose();
    EXPECT_FALSE(renderer.hasVideo());
    EXPECT_TRUE(renderer.frame().isNull());
}

}  // namespace
}  // namespace pv
