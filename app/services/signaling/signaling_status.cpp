/*
 * Gives each SignalingStatus a lowercase name; a value outside the enum also reads as
 * "disconnected".
 */
#include "app/services/signaling/signaling_status.h"

namespace pv {

std::string_view signalingStatusName(SignalingStatus status)
{
    switch (status) {
        case SignalingStatus::disconnected:
            return "disconnected";
        case SignalingStatus::connecting:
            return "connecting";
        case SignalingStatus::connected:
            return "connected";
    }
    return "disconnected";
}

}  // namespace pv
