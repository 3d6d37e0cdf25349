/*
 * An in-memory window for tests: each setter stores its value in a public field that the test can
 * preset or read, and most setters also append a fixed text to `calls`. That lets a test check
 * both the final state and the order of requests. Getters only read the fields.
 */
#pragma once

#include "app/engine/window_facility.h"

#include <string>
#include <vector>

namespace pv {

// A window in memory: keeps what it is told and records every call by name ("show", "show-inactive",
// "hide", "focus", "topmost-on", "topmost-off", "titlebar-off", "titlebar-on", "align-bottom-right",
// "center", "maximize", "unmaximize", "size WxH", "min WxH", "bounds X,Y WxH").
class FakeWindowFacility final : public WindowFacility {
public:
    bool isVisible() const override { return visible; }
    bool isMaximized() const override { return maximized; }
    bool isActive() const override { return active; }
    // show(false) makes the window visible but leaves `active` as it was, so a window that already
    // has focus keeps it.
    void show(bool activate = true) override
    {
        visible = true;
        if (activate) active = true;
        calls.push_back(activate ? "show" : "show-inactive");
    }
    void hide() override
    {
        // Hiding also drops focus, so isActive() stays false until the next show() or focus().
        visible = false;
        active = false;
        calls.push_back("hide");
    }
    void focus() override
    {
        active = true;
        calls.push_back("focus");
    }
    void maximize() override
    {
        maximized = true;
        calls.push_back("maximize");
    }
    void unmaximize() override
    {
        maximized = false;
        calls.push_back("unmaximize");
    }
    QRect bounds() const override { return rect; }
    void setBounds(const QRect& b) override
    {
        rect = b;
        calls.push_back("bounds " + std::to_string(b.x()) + "," + std::to_string(b.y()) + " " + size(b.size()));
    }
    void setSize(const QSize& s) override
    {
        // Only the size changes and the position in `rect` stays: 100,100 1040x700 with
        // setSize(800x600) becomes 100,100 800x600.
        rect.setSize(s);
        calls.push_back("size " + size(s));
    }
    void setMinimumSize(const QSize& s) override
    {
        minimum = s;
        calls.push_back("min " + size(s));
    }
    // center() and alignBottomRight() only log, so bounds() keeps returning the old position
    // afterwards.
    void center() override { calls.push_back("center"); }
    void alignBottomRight() override { calls.push_back("align-bottom-right"); }
    void setAlwaysOnTop(bool on) override
    {
        topmost = on;
        calls.push_back(on ? "topmost-on" : "topmost-off");
    }
    bool isAlwaysOnTop() const override { return topmost; }
    void setTitleBarVisible(bool v) override
    {
        titleBar = v;
        calls.push_back(v ? "titlebar-on" : "titlebar-off");
    }
    // The title and close prevention are stored but never logged, so they never appear in `calls`.
    void setTitle(const QString& t) override { title = t; }
    void setPreventClose(bool on) override { preventClose = on; }

    bool visible = false;
    bool maximized = false;
    bool active = false;
    bool topmost = false;
    bool titleBar = true;
    bool preventClose = false;
    // The bounds that bounds() returns until setBounds() or setSize() changes them.
    QRect rect{100, 100, 1040, 700};
    QSize minimum;
    QString title;
    std::vector<std::string> calls;

private:
    // Formats a size as WxH, e.g. "800x600" for width 800 and height 600.
    static std::string size(const QSize& s) { return std::to_string(s.width()) + "x" + std::to_string(s.height()); }
};

}  // namespace pv
