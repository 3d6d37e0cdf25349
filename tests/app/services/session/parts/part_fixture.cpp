/*
 * Decrypts what the side under test sent, using the other side's cipher, and drains the Qt event
 * queue so queued work lands before checks.
 */
#include "tests/app/services/session/parts/part_fixture.h"

#include "app/util/json_reader.h"

#include <QCoreApplication>

namespace pv::test {

std::vector<Json> PartTest::takeSent(FakeDataChannel& channel)
{
    std::vector<Json> out;
    // std::exchange empties the channel's record, so each frame is read only once.
    for (const QByteArray& frame : std::exchange(channel.sent, {})) {
        const ByteView bytes(reinterpret_cast<const std::uint8_t*>(frame.constData()), std::size_t(frame.size()));
        out.push_back(parseJsonObject(peer->decryptText(bytes)));
    }
    return out;
}

void PartTest::settle()
{
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
}

}  // namespace pv::test
