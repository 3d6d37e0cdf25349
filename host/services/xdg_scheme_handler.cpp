/*
 * Installs the desktop entry that opens the program's link schemes and registers it with xdg-mime.
 * create() fixes the folder, executable and profile, plus a Runner that starts programs found on
 * the PATH. install() builds the text with entryText() and rewrites the file only when its
 * contents differ. It then calls registerHandler(), which queries each scheme's handler through
 * the Runner and claims the missing schemes in one call. Every external process goes through the
 * Runner, so it can be replaced.
 */
#include "host/services/xdg_scheme_handler.h"

#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include "app/engine/debug_log.h"
#include "app/engine/profile.h"
#include "host/services/xdg_autostart.h"

#include <cstdlib>

namespace pv {
namespace {

// Strips only trailing newlines, carriage returns and spaces, which is enough for xdg-mime's
// one-line answer; leading whitespace is kept.
std::string trimmed(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

std::optional<std::string> runProcess(const std::string& program, const std::vector<std::string>& arguments)
{
    // Looks only on the PATH; a missing program gives nullopt without starting anything.
    const QString path = QStandardPaths::findExecutable(QString::fromStdString(program));
    if (path.isEmpty()) return std::nullopt;
    QStringList args;
    for (const std::string& a : arguments) args << QString::fromStdString(a);
    QProcess p;
    p.start(path, args);
    // Allows five seconds to finish. A timeout, a crash or a non-zero exit all count as failure,
    // and the process is killed and given a second to end so that none is left running.
    if (!p.waitForFinished(5000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        p.kill();
        p.waitForFinished(1000);
        return std::nullopt;
    }
    // Only standard output is returned; standard error is not read.
    return p.readAllStandardOutput().toStdString();
}

}  // namespace

XdgSchemeHandler::XdgSchemeHandler(std::filesystem::path applicationsFolder, std::filesystem::path executable,
                                   std::string profile, Runner run)
    : folder_(std::move(applicationsFolder)),
      executable_(std::move(executable)),
      profile_(std::move(profile)),
      run_(std::move(run))
{
}

std::unique_ptr<XdgSchemeHandler> XdgSchemeHandler::create()
{
    std::filesystem::path data;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // A relative XDG_DATA_HOME is invalid and counts as unset.
    if (xdg && *xdg == '/')
        data = xdg;
    else if (home && *home)
        data = std::filesystem::path(home) / ".local" / "share";
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // An empty data folder stays empty, so install() refuses to write.
    return std::make_unique<XdgSchemeHandler>(data.empty() ? data : data / "applications", exe,
                                              Profile::name().toStdString(), runProcess);
}

std::string XdgSchemeHandler::entryName() const
{
    return profile_.empty() ? std::string("peraview.desktop") : "peraview-" + profile_ + ".desktop";
}

std::optional<std::string> XdgSchemeHandler::entryText() const
{
    const std::optional<std::string> command = XdgAutostart::command(executable_.string(), profile_);
    if (!command) return std::nullopt;
    // Exec is the same command as the autostart one but without --background, followed by %u so
    // that the opened link arrives as an argument; both schemes are declared as MIME types.
    std::string text =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Peraview" +
        (profile_.empty() ? std::string() : " (" + profile_ + ")") +
        "\n"
        "Comment=Remote support\n"
        "Exec=" +
        *command +
        " %u\n"
        "Terminal=false\n"
        "Categories=Network;RemoteAccess;\n"
        "MimeType=x-scheme-handler/peraview;x-scheme-handler/halcyonlink;\n";
    // A profile is a second installation for tests and demos: no second launcher in the menus.
    if (!profile_.empty()) text += "NoDisplay=true\n";
    return text;
}

bool XdgSchemeHandler::install()
{
    // Reset first, so that after each call it tells whether that call wrote the file.
    wrote_ = false;
    const std::optional<std::string> text = entryText();
    if (folder_.empty() || executable_.empty() || !text) {
        debugLog("link handler write failed: no usable folder or executable path");
        return false;
    }
    const QString path = QString::fromStdString(entryPath().string());
    QFile current(path);
    // A missing or unreadable file compares unequal and is written; an identical file is left
    // untouched.
    const bool same = current.open(QIODevice::ReadOnly) && current.readAll().toStdString() == *text;
    current.close();
    if (!same) {
        std::error_code ec;
        std::filesystem::create_directories(folder_, ec);
        QSaveFile file(path);
        if (ec || !file.open(QIODevice::WriteOnly) ||
            file.write(text->data(), static_cast<qint64>(text->size())) < 0 || !file.commit()) {
            // Reports the directory error when there was one, and otherwise the file's own error.
            debugLog("link handler write failed: " + (ec ? ec.message() : file.errorString().toStdString()));
            return false;
        }
        wrote_ = true;
    }
    // Registration runs even when the file was already up to date, so a handler changed elsewhere
    // is claimed again where allowed.
    registerHandler();
    return true;
}

void XdgSchemeHandler::registerHandler()
{
    const std::string mine = entryName();
    std::vector<std::string> missing;
    for (const char* scheme : schemes) {
        const std::optional<std::string> current = run_("xdg-mime", {"query", "default", scheme});
        // A single failed query stops all registration, so no scheme is claimed from a partial
        // view.
        if (!current) {
            // No xdg-mime (or it failed): the entry alone still serves desktops that read it.
            debugLog("link handler register failed: xdg-mime query did not answer");
            return;
        }
        const std::string handler = trimmed(*current);
        if (handler == mine) continue;
        // A profile claims only schemes with no handler set; the default installation also
        // replaces another handler.
        if (!profile_.empty() && !handler.empty()) continue;  // another installation's: leave it
        missing.push_back(scheme);
    }
    if (missing.empty()) return;
    // All missing schemes go into one xdg-mime default call. If only the second scheme needs
    // claiming, the arguments are default, this entry's name and that scheme.
    std::vector<std::string> args{"default", mine};
    args.insert(args.end(), missing.begin(), missing.end());
    if (!run_("xdg-mime", args)) debugLog("link handler register failed: xdg-mime default");
}

}  // namespace pv
