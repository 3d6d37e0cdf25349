/*
 * Wraps the AT-SPI accessibility tree and real X input so end-to-end tests can find widgets by
 * name and role, act on them, and read the screen. AtspiNode holds one GObject reference per copy
 * and turns every AT-SPI failure into an empty or false result instead of an error. AtspiTree
 * first locates an application by process id on the desktop, then searches its subtree depth
 * first, skipping hidden nodes and their descendants, and retries every 100 ms until a time limit.
 * The free functions drive the X display directly through XTest, or through xdotool and xclip by
 * way of commandOutput.
 */
#include "tests/support/e2e/atspi_tree.h"

#include <atspi/atspi.h>

#include <QImage>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace pv::test {
namespace {

// Takes ownership of a GLib-allocated string, copies it and frees it; a null pointer gives an
// empty string.
std::string take(gchar* text)
{
    if (!text) return {};
    std::string out(text);
    g_free(text);
    return out;
}

// GLib requires the error slot to be null on entry, so this frees any error and resets the
// pointer, letting one GError* be reused across calls in a loop.
void clearError(GError*& e)
{
    if (e) g_error_free(e);
    e = nullptr;
}

// Deleter for unique_ptr, so XCloseDisplay runs on every return path once a display is open.
struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};


}  // namespace

// Adopts the caller's reference without adding one. Copies add a reference, and the destructor
// drops one.
AtspiNode::AtspiNode(AtspiAccessible* accessible) : a_(accessible) {}
AtspiNode::AtspiNode(const AtspiNode& other) : a_(other.a_) { if (a_) g_object_ref(a_); }
// The self-check matters because unreffing first could free the object before it is reffed again.
AtspiNode& AtspiNode::operator=(const AtspiNode& other)
{
    if (this == &other) return *this;
    if (a_) g_object_unref(a_);
    a_ = other.a_;
    if (a_) g_object_ref(a_);
    return *this;
}
AtspiNode::~AtspiNode() { if (a_) g_object_unref(a_); }

std::string AtspiNode::name() const
{
    GError* e = nullptr;
    // Any error is discarded, so a failed query and a node with no name both give an empty string.
    std::string out = a_ ? take(atspi_accessible_get_name(a_, &e)) : std::string();
    clearError(e);
    return out;
}

std::string AtspiNode::role() const
{
    GError* e = nullptr;
    std::string out = a_ ? take(atspi_accessible_get_role_name(a_, &e)) : std::string();
    clearError(e);
    return out;
}

// Reads from offset 0 to -1, which is the whole text. It falls back to name() when there is no
// text interface or the text is empty.
std::string AtspiNode::text() const
{
    if (!a_) return {};
    if (AtspiText* t = atspi_accessible_get_text_iface(a_)) {
        GError* e = nullptr;
        std::string out = take(atspi_text_get_text(t, 0, -1, &e));
        clearError(e);
        g_object_unref(t);
        if (!out.empty()) return out;
    }
    return name();
}

bool AtspiNode::showing() const
{
    if (!a_) return false;
    // A node counts as showing only when both SHOWING and VISIBLE are in its state set.
    AtspiStateSet* states = atspi_accessible_get_state_set(a_);
    const bool on = states && atspi_state_set_contains(states, ATSPI_STATE_SHOWING) &&
                    atspi_state_set_contains(states, ATSPI_STATE_VISIBLE);
    if (states) g_object_unref(states);
    return on;
}

bool AtspiNode::checked() const
{
    if (!a_) return false;
    AtspiStateSet* states = atspi_accessible_get_state_set(a_);
    const bool on = states && atspi_state_set_contains(states, ATSPI_STATE_CHECKED);
    if (states) g_object_unref(states);
    return on;
}

// An empty QRect means there is no component interface or the query failed. The AtspiRect is
// returned owned and is freed with g_free.
QRect AtspiNode::extents() const
{
    if (!a_) return {};
    AtspiComponent* c = atspi_accessible_get_component_iface(a_);
    if (!c) return {};
    GError* e = nullptr;
    AtspiRect* r = atspi_component_get_extents(c, ATSPI_COORD_TYPE_SCREEN, &e);
    clearError(e);
    g_object_unref(c);
    if (!r) return {};
    QRect out(r->x, r->y, r->width, r->height);
    g_free(r);
    return out;
}

// Always runs action index 0, whatever that action is named.
bool AtspiNode::press() const
{
    if (!a_) return false;
    AtspiAction* action = atspi_accessible_get_action_iface(a_);
    if (!action) return false;
    GError* e = nullptr;
    const bool ok = atspi_action_do_action(action, 0, &e);
    clearError(e);
    g_object_unref(action);
    return ok;
}

bool AtspiNode::setText(const std::string& text) const
{
    if (!a_) return false;
    AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(a_);
    if (!editable) return false;
    GError* e = nullptr;
    const bool ok = atspi_editable_text_set_text_contents(editable, text.c_str(), &e);
    clearError(e);
    g_object_unref(editable);
    return ok;
}

bool AtspiNode::focus() const
{
    if (!a_) return false;
    AtspiComponent* c = atspi_accessible_get_component_iface(a_);
    if (!c) return false;
    GError* e = nullptr;
    const bool ok = atspi_component_grab_focus(c, &e);
    clearError(e);
    g_object_unref(c);
    return ok;
}

// A count of zero or less gives an empty vector. A child that fails to load is skipped, so
// positions in the result need not match AT-SPI indices.
std::vector<AtspiNode> AtspiNode::children() const
{
    std::vector<AtspiNode> out;
    if (!a_) return out;
    GError* e = nullptr;
    const gint n = atspi_accessible_get_child_count(a_, &e);
    clearError(e);
    for (gint i = 0; i < n; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(a_, i, &e);
        clearError(e);
        if (child) out.emplace_back(child);
    }
    return out;
}

AtspiTree::AtspiTree()
{
    // A negative result from atspi_init means no accessibility bus could be reached.
    if (atspi_init() < 0) throw std::runtime_error("no accessibility bus");
}

// Polls the desktop's children every 100 ms. The do-while makes at least one pass even with a zero
// limit. It returns a null node if no application with that process id appears before the
// deadline.
AtspiNode AtspiTree::application(pid_t pid, std::chrono::milliseconds limit) const
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
        AtspiNode desktop(atspi_get_desktop(0));
        for (const AtspiNode& app : desktop.children()) {
            GError* e = nullptr;
            const guint p = atspi_accessible_get_process_id(app.raw(), &e);
            clearError(e);
            if (static_cast<pid_t>(p) == pid) {
                // Always ask the program: a cached tree goes stale as screens change.
                atspi_accessible_set_cache_mask(app.raw(), ATSPI_CACHE_NONE);
                return app;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < deadline);
    return {};
}

namespace {
// Depth-first preorder over showing nodes only: a hidden child is skipped together with its whole
// subtree. The root itself is never matched, and recursion gives up beyond depth 60.
AtspiNode search(const AtspiNode& node, const std::function<bool(const AtspiNode&)>& match, int depth)
{
    if (depth > 60) return {};
    for (const AtspiNode& child : node.children()) {
        if (!child.showing()) continue;
        if (match(child)) return child;
        if (AtspiNode found = search(child, match, depth + 1)) return found;
    }
    return {};
}

// Indents two spaces per level; for example, depth 3 gets 6 spaces. Children at depth 40 are still
// printed, but nothing below them.
void dumpInto(std::ostringstream& out, const AtspiNode& node, int depth)
{
    for (const AtspiNode& child : node.children()) {
        if (!child.showing()) continue;
        out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << child.role() << " \"" << child.name() << "\"\n";
        if (depth < 40) dumpInto(out, child, depth + 1);
    }
}
}  // namespace

// Repeats the whole search every 100 ms until something matches or the deadline passes; it always
// makes at least one pass.
AtspiNode AtspiTree::find(const AtspiNode& root, const std::function<bool(const AtspiNode&)>& match,
                          std::chrono::milliseconds limit) const
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
        if (AtspiNode found = search(root, match, 0)) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < deadline);
    return {};
}

AtspiNode AtspiTree::findByName(const AtspiNode& root, const std::string& name, const std::string& role,
                                std::chrono::milliseconds limit) const
{
    // An empty role matches any role.
    return find(root, [&](const AtspiNode& n) { return n.name() == name && (role.empty() || n.role() == role); }, limit);
}

namespace {
// Unlike search, this keeps going after a match and also descends into matched nodes, so a match
// nested in another match comes after its ancestor.
void collect(const AtspiNode& node, const std::function<bool(const AtspiNode&)>& match, std::vector<AtspiNode>& out,
             int depth)
{
    if (depth > 60) return;
    for (const AtspiNode& child : node.children()) {
        if (!child.showing()) continue;
        if (match(child)) out.push_back(child);
        collect(child, match, out, depth + 1);
    }
}
}  // namespace

std::vector<AtspiNode> AtspiTree::findAll(const AtspiNode& root, const std::function<bool(const AtspiNode&)>& match) const
{
    std::vector<AtspiNode> out;
    collect(root, match, out, 0);
    return out;
}

AtspiNode AtspiTree::findLastByName(const AtspiNode& root, const std::string& name, const std::string& role,
                                    std::chrono::milliseconds limit) const
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
        // Collects every match on each pass and returns the last in depth-first order; findAll
        // itself never waits.
        const auto all = findAll(root, [&](const AtspiNode& n) { return n.name() == name && (role.empty() || n.role() == role); });
        if (!all.empty()) return all.back();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < deadline);
    return {};
}

std::string AtspiTree::dump(const AtspiNode& root) const
{
    std::ostringstream out;
    dumpInto(out, root, 0);
    return out.str();
}

// Does nothing if the display cannot be opened. The pointer is moved and synced, then 30 ms pass
// before button 1 is pressed and released, so the window receives the motion before the click.
// Screen -1 means the current screen.
void clickAt(const QRect& r)
{
    std::unique_ptr<Display, DisplayCloser> d(XOpenDisplay(nullptr));
    if (!d) return;
    const QPoint c = r.center();
    XTestFakeMotionEvent(d.get(), -1, c.x(), c.y(), CurrentTime);
    XSync(d.get(), False);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    XTestFakeButtonEvent(d.get(), 1, True, CurrentTime);
    XTestFakeButtonEvent(d.get(), 1, False, CurrentTime);
    XSync(d.get(), False);
}

void typeText(const std::string& text)
{
    std::string quoted = "'";
    // Each embedded single quote becomes '\'' (close the quote, escaped quote, reopen), so it's
    // becomes 'it'\''s' for the shell.
    for (char ch : text) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    quoted += "'";
    commandOutput("xdotool type --delay 20 -- " + quoted);
}

void pressKey(const std::string& keysym) { commandOutput("xdotool key " + keysym); }

// Standard error is discarded, so an empty clipboard and a failed xclip both give an empty string.
std::string clipboardText() { return commandOutput("xclip -o -selection clipboard 2>/dev/null"); }

// Returns false if the display or the image cannot be had, otherwise the result of QImage::save,
// which picks the format from the path's extension.
bool screenshot(const std::string& path)
{
    std::unique_ptr<Display, DisplayCloser> d(XOpenDisplay(nullptr));
    if (!d) return false;
    const Window root = DefaultRootWindow(d.get());
    XWindowAttributes attrs;
    XGetWindowAttributes(d.get(), root, &attrs);
    XImage* image = XGetImage(d.get(), root, 0, 0, static_cast<unsigned>(attrs.width),
                              static_cast<unsigned>(attrs.height), AllPlanes, ZPixmap);
    if (!image) return false;
    QImage out(attrs.width, attrs.height, QImage::Format_RGB32);
    for (int y = 0; y < attrs.height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        // Each pixel value is taken as 0xRRGGBB, and the top byte is forced to 0xff so the pixel
        // is fully opaque.
        for (int x = 0; x < attrs.width; ++x) line[x] = static_cast<QRgb>(XGetPixel(image, x, y)) | 0xff000000u;
    }
    XDestroyImage(image);
    return out.save(QString::fromStdString(path));
}

// Reads standard output in 4096-byte chunks until EOF. The command's exit status is ignored, and
// an empty string comes back if popen fails.
std::string commandOutput(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

}  // namespace pv::test
