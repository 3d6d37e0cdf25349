#pragma once

#include <sys/types.h>

#include <QRect>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

typedef struct _AtspiAccessible AtspiAccessible;

namespace pv::test {

// One node of a program's accessibility tree (what a screen reader sees), held while it lives.
class AtspiNode final {
public:
    AtspiNode() = default;
    explicit AtspiNode(AtspiAccessible* accessible);  // takes the reference
    AtspiNode(const AtspiNode& other);
    AtspiNode& operator=(const AtspiNode& other);
    ~AtspiNode();

    explicit operator bool() const { return a_ != nullptr; }
    std::string name() const;
    std::string role() const;  // "push button", "label", "text", "check box", "frame", …
    std::string text() const;  // the text interface's content, or the name
    bool showing() const;
    bool checked() const;
    QRect extents() const;  // screen coordinates
    bool press() const;     // the first action ("press", "toggle", …)
    // Replaces an editable text's content the way assistive tools do (works on a field scrolled out
    // of view, where a click would miss).
    bool setText(const std::string& text) const;
    bool focus() const;  // gives it the keyboard focus
    std::vector<AtspiNode> children() const;
    AtspiAccessible* raw() const { return a_; }

private:
    AtspiAccessible* a_ = nullptr;
};

// The accessibility tree of the programs on the test's accessibility bus.
class AtspiTree final {
public:
    AtspiTree();

    // The application of the process, once it registered.
    AtspiNode application(pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(15)) const;
    // The first showing node under `root` (depth first) for which `match` holds, waiting up to `limit`.
    AtspiNode find(const AtspiNode& root, const std::function<bool(const AtspiNode&)>& match,
                   std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    AtspiNode findByName(const AtspiNode& root, const std::string& name, const std::string& role = {},
                         std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    // Every showing node of the subtree that matches, in depth-first order (a dialog comes after the
    // page under it).
    std::vector<AtspiNode> findAll(const AtspiNode& root, const std::function<bool(const AtspiNode&)>& match) const;
    // The last showing node with that name (and role), waiting up to `limit` for one to exist.
    AtspiNode findLastByName(const AtspiNode& root, const std::string& name, const std::string& role = {},
                             std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    // Every showing node of the subtree, for failure messages.
    std::string dump(const AtspiNode& root) const;
};

// Real input on the test's X display (XTest): a click in the middle of a rectangle, typing text,
// pressing a key by name ("Return", "Tab", "Escape").
void clickAt(const QRect& screenRect);
void typeText(const std::string& text);
void pressKey(const std::string& keysym);
// The X clipboard's text, read through xclip.
std::string clipboardText();
// A PNG of the whole screen (xwd | convert), for the test's artefacts.
bool screenshot(const std::string& path);
// What a shell command writes on its standard output, whole.
std::string commandOutput(const std::string& command);

}  // namespace pv::test
