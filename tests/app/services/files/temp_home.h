#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pv::test {

// Points HOME and the XDG folders at a fresh temporary folder (with a Downloads folder) for the life
// of the object, so no test ever writes to the real home, Downloads or Documents.
class TempHome {
public:
    TempHome()
    {
        set("HOME", root());
        set("XDG_CONFIG_HOME", root() + "/.config");
        set("XDG_DATA_HOME", root() + "/.local/share");
        set("XDG_CACHE_HOME", root() + "/.cache");
        QDir().mkpath(downloads());
    }
    ~TempHome()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString root() const { return dir_.path(); }
    QString downloads() const { return root() + "/Downloads"; }

private:
    void set(const char* name, const QString& value)
    {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name, value.toLocal8Bit().constData(), 1);
    }

    QTemporaryDir dir_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace pv::test
