// peraview-gallery: every control of the design system in both themes and both languages.
//   peraview-gallery --out DIR   writes PNG files (offscreen unless a platform is set)
//   peraview-gallery --live      opens a window with theme, language and motion switches
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QPixmap>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/engine/clock.h"
#include "app/theme/pv_theme.h"
#include "gallery_scenes.h"

namespace {

bool save(QWidget* w, const QDir& dir, const QString& name)
{
    std::unique_ptr<QWidget> owner(w);
    const QString path = dir.filePath(name + QStringLiteral(".png"));
    if (!w->grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // argv is scanned by hand because the platform must be chosen before QApplication exists, and
    // QCommandLineParser needs the application to process arguments.
    const bool live = [&] {
        for (int i = 1; i < argc; ++i)
            if (std::string_view(argv[i]) == "--live") return true;
        return false;
    }();
    // Picture runs default to the offscreen platform, but a platform already set in the
    // environment is kept.
    if (!live && !std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders the Peraview design system."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("out"), QStringLiteral("Write the PNG files into <dir>."), QStringLiteral("dir")});
    parser.addOption({QStringLiteral("live"), QStringLiteral("Open a live window.")});
    parser.process(app);

    pv::Clock& clock = pv::Clock::system();
    // Light theme is the application default; live() may change it through its switches.
    pv::PvTheme::light().apply(app);
    if (parser.isSet(QStringLiteral("live"))) {
        QWidget* root = pv::GalleryScenes::live(clock);
        root->show();
        const int rc = QApplication::exec();
        delete root;
        return rc;
    }
    // Without --out there is nothing to do, so help is shown and the process exits with code 2.
    if (!parser.isSet(QStringLiteral("out"))) parser.showHelp(2);
    QDir dir(parser.value(QStringLiteral("out")));
    // Creates the directory and any missing parents.
    if (!dir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(dir.path()));
        return 1;
    }
    // Failures are combined with &= so every file is still attempted and the exit code is 1 if any
    // write failed; for example dark French gives controls-dark-fr.png, and each theme also gets
    // one splash file such as splash-light.png, eighteen files in all.
    bool ok = true;
    for (bool dark : {false, true}) {
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (const QString& lang : {QStringLiteral("en"), QStringLiteral("fr")}) {
            const QString suffix = theme + QLatin1Char('-') + lang;
            ok &= save(pv::GalleryScenes::controls(clock, dark, lang), dir, QStringLiteral("controls-") + suffix);
            ok &= save(pv::GalleryScenes::dialog(clock, dark, lang), dir, QStringLiteral("dialog-") + suffix);
            ok &= save(pv::GalleryScenes::sheet(clock, dark, lang), dir, QStringLiteral("sheet-") + suffix);
            ok &= save(pv::GalleryScenes::snack(clock, dark, lang), dir, QStringLiteral("snack-") + suffix);
        }
        ok &= save(pv::GalleryScenes::splash(clock, dark), dir, QStringLiteral("splash-") + theme);
    }
    return ok ? 0 : 1;
}
