#pragma once

#include "app/engine/method_channel.h"
#include "app/engine/native_channels.h"

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace pv {

// The host program's side of the input channel for tests: records every call in arrival order and
// answers as the test says (null by default). Calls of the methods in `hold` stay unanswered, like a
// native call in flight, until releaseHeld().
struct RecordingInputService {
    explicit RecordingInputService(BinaryMessenger& messenger) : channel(messenger, native_channels::input)
    {
        channel.setMethodCallHandler([this](const MethodCall& call, MethodResult result) {
            calls.push_back(call);
            if (hold.contains(call.method)) {
                held.push_back(std::move(result));
                return;
            }
            answer(call, result);
        });
    }

    // Answers every held call with null.
    void releaseHeld()
    {
        for (const MethodResult& r : std::exchange(held, {})) r.success();
    }
    std::vector<std::string> methods() const
    {
        std::vector<std::string> out;
        for (const MethodCall& c : calls) out.push_back(c.method);
        return out;
    }
    std::vector<MethodCall> callsOf(const std::string& method) const
    {
        std::vector<MethodCall> out;
        for (const MethodCall& c : calls) {
            if (c.method == method) out.push_back(c);
        }
        return out;
    }

    MethodChannel channel;
    std::vector<MethodCall> calls;
    std::function<void(const MethodCall&, MethodResult&)> answer = [](const MethodCall&, MethodResult& r) {
        r.success();
    };
    std::set<std::string> hold;
    std::vector<MethodResult> held;
};

}  // namespace pv
