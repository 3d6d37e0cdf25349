#pragma once

// Qt first: moc of Qt 6.4 cannot parse a C++20 standard header that comes before Qt's.
#include <qcoro/qcorotask.h>
#include <QFile>
#include <QString>

#include "app/models/remote_file_entry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pv::local_files {

// The roots offered for browsing: the user's home folder, then "/" (those that exist).
std::vector<std::string> roots();

// The listing a browsing peer gets for `path`: for "" one folder entry per root; otherwise the direct
// children of the folder, folders first, then by lower-case name; a child whose status cannot be read
// (a dangling link, a denied stat) is left out; a missing folder gives an empty list. Runs on the
// global thread pool; the result is delivered on the calling (main) thread.
QCoro::Task<std::vector<RemoteFileEntry>> list(std::string path);

// The part of a path after its last "\" or "/" (the other side may use either separator).
std::string lastComponent(std::string_view path);
// A name that stays inside the folder it is joined to: not "", "." or "..", and no "/".
bool isPlainFileName(std::string_view name);

// Where downloads go: the user's Downloads folder when it exists, else the Documents folder (made if
// missing). Empty when neither is known.
QString downloadFolder();

// The file a transfer of `size` bytes named `name` is written to, in `folder`.
struct WriteTarget {
    QString path;
    std::uint64_t resumeOffset = 0;  // the length of a shorter file that is extended
};
// Tries `name`, then "name (1).ext", "name (2).ext", …: the first candidate that does not exist, or
// that is a regular file shorter than `size` (a partial copy, resumed from its length). An existing
// file that is as long or longer, anything that is not a regular file, and a path in `inUse` (another
// transfer is writing it) are never written to. No value when no candidate up to 999 fits.
std::optional<WriteTarget> chooseWriteTarget(const QString& folder, const QString& name, std::uint64_t size,
                                             const std::vector<QString>& inUse = {});
// Opens the target for appending when it resumes, else creates it (failing if something appeared
// there meanwhile). Writes are unbuffered, so a failure shows in the write that meets it. Null, with
// `error` set, on failure.
std::unique_ptr<QFile> openForWriting(const WriteTarget& target, QString& error);

}  // namespace pv::local_files
