#pragma once

// nlohmann's ordered variant keeps keys in insertion order, which every wire format relies on.
#include <nlohmann/json.hpp>

namespace pv {
using Json = nlohmann::ordered_json;
}
