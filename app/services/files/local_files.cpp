/*
 * Serves a peer's browsing of the local file system and picks where incoming files are written.
 * list answers an empty path with the roots itself and otherwise runs listFolder on the global
 * thread pool, handing the result back through a QPromise whose future the coroutine awaits;
 * entryOf turns each QFileInfo into the shared entry type. For receiving, downloadFolder gives the
 * folder, chooseWriteTarget a free or resumable name in it, and openForWriting the open file, in
 * that order.
 */
#include "app/services/files/local_files.h"

#include <qcoro/qcorofuture.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPromise>
#include <QStandardPaths>
#include <QThreadPool>

#include <algorithm>

namespace pv::local_files {
namespace {

RemoteFileEntry entryOf(const QFileInfo& info)
{
    // QFileInfo gives milliseconds and the entry keeps microseconds, so a time 1.5 s after the
    // epoch becomes 1500 ms, then 1 500 000 us.
    const std::int64_t us = info.lastModified().toMSecsSinceEpoch() * 1000;
    return RemoteFileEntry{
        .name = info.fileName().toStdString(),
        .dir = info.isDir(),
        .size = info.size(),
        .mtime = DateTime::fromMicrosecondsSinceEpoch(us, true),
    };
}

// Runs on a pool thread.
std::vector<RemoteFileEntry> listFolder(const QString& path)
{
    const QDir dir(path);
    if (!dir.exists()) return {};
    struct Keyed {
        QString lowerName;
        RemoteFileEntry entry;
    };
    std::vector<Keyed> keyed;
    const auto filter = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QFileInfo& info : dir.entryInfoList(filter, QDir::NoSort)) {
        if (!info.exists()) continue;  // the status (of the link's target) cannot be read
        keyed.push_back({info.fileName().toLower(), entryOf(info)});
    }
    // Folders sort first because the comparator returns a.entry.dir when the kinds differ; within
    // one kind the precomputed lower-case name decides, so "b.txt" follows "A.txt". std::sort is
    // not stable, so names equal after lower-casing ("A" and "a") come in no fixed order.
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.entry.dir != b.entry.dir) return a.entry.dir;
        return a.lowerName < b.lowerName;
    });
    std::vector<RemoteFileEntry> out;
    out.reserve(keyed.size());
    // The sort keys are dropped and each entry is moved out in sorted order.
    for (auto& k : keyed) out.push_back(std::move(k.entry));
    return out;
}

}  // namespace

std::vector<std::string> roots()
{
    std::vector<std::string> out;
    // Home comes first; when home is the root itself the find check keeps "/" from appearing
    // twice, and a path that is not a directory is left out.
    for (const QString& root : {QDir::homePath(), QDir::rootPath()}) {
        const std::string text = root.toStdString();
        if (QFileInfo(root).isDir() && std::find(out.begin(), out.end(), text) == out.end()) out.push_back(text);
    }
    return out;
}

QCoro::Task<std::vector<RemoteFileEntry>> list(std::string path)
{
    if (path.empty()) {
        std::vector<RemoteFileEntry> out;
        // The empty path is the top level: one folder entry per root, named by its full path, with
        // zero size and a default time, answered without the pool.
        for (const std::string& root : roots()) out.push_back({.name = root, .dir = true, .size = 0, .mtime = {}});
        co_return out;
    }
    // The promise is shared so the pool task keeps it alive after this frame suspends; start()
    // marks the future running before the task can add a result.
    auto promise = std::make_shared<QPromise<std::vector<RemoteFileEntry>>>();
    QFuture<std::vector<RemoteFileEntry>> future = promise->future();
    promise->start();
    // The path is converted to QString here on the calling thread, and the lambda holds its own
    // value of it.
    QThreadPool::globalInstance()->start([promise, folder = QString::fromStdString(path)] {
        promise->addResult(listFolder(folder));
        promise->finish();
    });
    // Awaiting the QFuture suspends the coroutine until finish() and resumes with the single
    // result the task added.
    co_return co_await future;
}

std::string lastComponent(std::string_view path)
{
    // Either separator counts, so "C:\a\b.txt" and "/a/b.txt" both give "b.txt"; a path ending in
    // a separator gives "".
    const auto cut = path.find_last_of("\\/");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

bool isPlainFileName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

QString downloadFolder()
{
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // Downloads is used only when it already exists; Documents is created with mkpath, and a
    // failing mkpath also gives the empty result.
    if (!downloads.isEmpty() && QFileInfo(downloads).isDir()) return downloads;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty() || !QDir().mkpath(documents)) return {};
    return documents;
}

std::optional<WriteTarget> chooseWriteTarget(const QString& folder, const QString& name, std::uint64_t size,
                                             const std::vector<QString>& inUse)
{
    // "report.pdf" → "report (1).pdf"; a leading dot does not start an extension (".profile (1)").
    const qsizetype dot = name.lastIndexOf('.');
    // dot > 0 keeps a leading dot in the stem: ".profile" has its dot at 0, so the stem is the
    // whole name and the extension is empty.
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    for (int n = 0; n < 1000; ++n) {
        // n = 0 tries the name as given; n = 2 for "report.pdf" gives "report (2).pdf".
        const QString candidate = n == 0 ? name : QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(extension);
        const QString path = QDir(folder).filePath(candidate);
        // Paths are compared after cleanPath, so "dir/./a" matches "dir/a"; a path in use is
        // skipped even when it would otherwise fit.
        if (std::ranges::any_of(inUse, [&](const QString& p) { return QDir::cleanPath(p) == QDir::cleanPath(path); }))
            continue;
        const QFileInfo info(path);
        // isSymLink is checked as well because exists() follows links: a dangling link reads as
        // missing yet still holds the name.
        if (!info.exists() && !info.isSymLink()) return WriteTarget{path, 0};
        // A shorter regular file is resumed from its length, e.g. 400 bytes on disk for a
        // 1000-byte transfer gives offset 400; an equal or longer file falls through to the next
        // candidate.
        if (info.isFile() && !info.isSymLink() && static_cast<std::uint64_t>(info.size()) < size)
            return WriteTarget{path, static_cast<std::uint64_t>(info.size())};
    }
    return std::nullopt;
}

std::unique_ptr<QFile> openForWriting(const WriteTarget& target, QString& error)
{
    auto file = std::make_unique<QFile>(target.path);
    // NewOnly makes open fail when the file now exists, so a name taken after chooseWriteTarget
    // looked is not overwritten; Append writes after the partial bytes.
    const auto how = target.resumeOffset > 0 ? QIODevice::Append : QIODevice::NewOnly;
    if (file->open(QIODevice::WriteOnly | QIODevice::Unbuffered | how)) return file;
    // The error text is taken before the QFile is destroyed with its unique_ptr.
    error = file->errorString();
    return nullptr;
}

}  // namespace pv::local_files
