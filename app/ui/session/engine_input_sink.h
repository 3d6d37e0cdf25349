#pragma once

#include <QPointer>

#include "app/services/session/session_engine.h"
#include "app/ui/session/remote_input.h"

namespace pv {

// The remote view's input going to a session engine, which sends it only while it may control.
// Does nothing once the engine is gone.
class EngineInputSink final : public RemoteInputSink {
public:
    explicit EngineInputSink(SessionEngine* engine) : engine_(engine) {}

    void mouseMove(double x, double y) override
    {
        if (engine_) engine_->mouseMove(x, y);
    }
    void mouseButton(MouseButton button, bool down, double x, double y) override
    {
        if (engine_) engine_->mouseButton(button, down, x, y);
    }
    void wheel(double x, double y, double dx, double dy) override
    {
        if (engine_) engine_->wheel(x, y, dx, dy);
    }
    void key(std::int64_t code, std::optional<std::string> text, std::vector<std::string> mods, bool down) override
    {
        if (engine_) engine_->key(code, std::move(text), std::move(mods), down);
    }

private:
    QPointer<SessionEngine> engine_;
};

}  // namespace pv
