#pragma once

#include "app/engine/window_facility.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace pv {

// A window in memory: keeps what it is told and records every call by name ("show", "show-inactive",
// "hide", "focus", "topmost-on", "topmost-off", "titlebar-off", "titlebar-on", "align-bottom-right",
// "center", "maximize", "unmaximize", "size WxH", "min WxH", "bounds X,Y WxH"); can be told to fail.
class FakeWindowFacility final : public WindowFacility {
public:
    bool isVisible() const override { return visible; }
    bool isMaximized() const override { return maximized; }
    bool isActive() const override { return active; }
    void show(bool activate = true) override
    {
        visible = true;
        if (activate) active = true;
        record(activate ? "show" : "show-inactive");
    }
    void hide() override
    {
        visible = false;
        active = false;
        record("hide");
    }
    void focus() override
    {
        active = true;
        record("focus");
    }
    void maximize() override
    {
        maximized = true;
        record("maximize");
    }
    void unmaximize() override
    {
        maximized = false;
        record("unmaximize");
    }
    QRect bounds() const override { return rect; }
    void setBounds(const QRect& b) override
    {
        rect = b;
        record("bounds " + std::to_string(b.x()) + "," + std::to_string(b.y()) + " " + size(b.size()));
    }
    void setSize(const QSize& s) override
    {
        rect.setSize(s);
        record("size " + size(s));
    }
    void setMinimumSize(const QSize& s) override
    {
        minimum = s;
        record("min " + size(s));
    }
    void center() override { record("center"); }
    void alignBottomRight() override { record("align-bottom-right"); }
    void setAlwaysOnTop(bool on) override
    {
        topmost = on;
        record(on ? "topmost-on" : "topmost-off");
    }
    bool isAlwaysOnTop() const override { return topmost; }
    void setTitleBarVisible(bool v) override
    {
        titleBar = v;
        record(v ? "titlebar-on" : "titlebar-off");
    }
    void setTitle(const QString& t) override { title = t; }
    void setPreventClose(bool on) override { preventClose = on; }

    bool visible = false;
    bool maximized = false;
    bool active = false;
    bool topmost = false;
    bool titleBar = true;
    bool preventClose = false;
    QRect rect{100, 100, 1040, 700};
    QSize minimum;
    QString title;
    std::vector<std::string> calls;
    // A call whose record starts with this throws after it is recorded (a platform that fails).
    std::string failOn;

private:
    void record(std::string call)
    {
        calls.push_back(call);
        if (!failOn.empty() && call.rfind(failOn, 0) == 0) throw std::runtime_error("window refused " + call);
    }
    static std::string size(const QSize& s) { return std::to_string(s.width()) + "x" + std::to_string(s.height()); }
};

}  // namespace pv
