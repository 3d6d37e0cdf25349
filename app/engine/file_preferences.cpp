/*
 * Keeps preferences in one JSON object file. values() loads the file on first use and caches it.
 * Every change copies the cached object, edits the copy and passes it to commit(). commit() writes
 * the file atomically and only then replaces the cache, so a failed write leaves both the file and
 * the cache as they were.
 */
#include "app/engine/file_preferences.h"

#include "app/engine/debug_log.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <limits>

namespace pv {
namespace {

QString qPath(const std::filesystem::path& p)
{
    return QString::fromStdString(p.string());
}

// The stored object, or an error text when the file exists but is not a readable JSON object.
std::optional<std::string> readInto(const std::filesystem::path& file, Json& out)
{
    QFile f(qPath(file));
    // A missing file is not an error; the store simply starts empty.
    if (!f.exists()) return std::nullopt;
    if (!f.open(QIODevice::ReadOnly)) return f.errorString().toStdString();
    const QByteArray data = f.readAll();
    if (f.error() != QFileDevice::NoError) return f.errorString().toStdString();
    // Parses without exceptions: bad JSON gives a discarded value. Valid JSON that is not an
    // object, such as an array, is rejected as well.
    Json parsed = Json::parse(data.begin(), data.end(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::string("not a JSON object");
    out = std::move(parsed);
    return std::nullopt;
}

}  // namespace

FilePreferences::FilePreferences(std::filesystem::path file) : file_(std::move(file)), values_(Json::object()) {}

std::filesystem::path FilePreferences::fileIn(const std::filesystem::path& folder)
{
    return folder / "preferences.json";
}

const Json& FilePreferences::values()
{
    // loaded_ is set before the read, so a bad file is handled only once. Later calls return the
    // cache even if the file changes on disk.
    if (loaded_) return values_;
    loaded_ = true;
    if (const auto error = readInto(file_, values_)) {
        const std::string aside = file_.string() + ".bad";
        // Any earlier .bad file is removed first, because QFile::rename does not overwrite an
        // existing file.
        QFile::remove(QString::fromStdString(aside));
        QFile::rename(qPath(file_), QString::fromStdString(aside));
        debugLog("preferences read failed: " + *error + " (file moved to " + aside + ")");
        values_ = Json::object();
    }
    return values_;
}

std::optional<std::string> FilePreferences::getString(std::string_view key)
{
    const Json& all = values();
    const auto it = all.find(key);
    if (it == all.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<std::int64_t> FilePreferences::getInt(std::string_view key)
{
    const Json& all = values();
    const auto it = all.find(key);
    if (it == all.end() || !it->is_number_integer()) return std::nullopt;
    // Integers above the int64 range, e.g. 9223372036854775808, are stored as unsigned. They read
    // back as none instead of wrapping to a negative number.
    if (it->is_number_unsigned() &&
        it->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
    return it->get<std::int64_t>();
}

bool FilePreferences::contains(std::string_view key)
{
    return values().contains(key);
}

void FilePreferences::setString(std::string_view key, std::string value)
{
    Json next = values();
    next[std::string(key)] = std::move(value);
    commit(std::move(next));
}

void FilePreferences::setInt(std::string_view key, std::int64_t value)
{
    Json next = values();
    next[std::string(key)] = value;
    commit(std::move(next));
}

void FilePreferences::remove(std::string_view key)
{
    // Removing a key that is not there writes nothing.
    if (!values().contains(key)) return;
    Json next = values_;
    next.erase(std::string(key));
    commit(std::move(next));
}

void FilePreferences::commit(Json next)
{
    const QString folder = qPath(file_.parent_path());
    if (!QDir().mkpath(folder))
        throw PreferencesError("preferences write failed: cannot create " + folder.toStdString());
    std::string text;
    try {
        // dump throws on strings that are not valid UTF-8.
        text = next.dump(2);
    } catch (const Json::exception& e) {  // text that is not UTF-8
        throw PreferencesError(std::string("preferences write failed: ") + e.what());
    }
    QSaveFile f(qPath(file_));
    if (!f.open(QIODevice::WriteOnly) ||
        f.write(text.data(), static_cast<qint64>(text.size())) != qint64(text.size()) || !f.commit()) {
        throw PreferencesError("preferences write failed: " + f.errorString().toStdString());
    }
    values_ = std::move(next);
}

}  // namespace pv
