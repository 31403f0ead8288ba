// glimmerbook-bench: measures the program's heavy paths on a folder of photos.
// Each subcommand prints what it measured; the last line is key=value pairs for scripts.

#include <memory>

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QStringList>

#include "benchcommands.h"
#include "benchsupport.h"
#include "memorytuning.h"

namespace {

const BenchCommand kCommands[] = {
    {"thumbnail", "thumbnail FOLDER [--workers N]", runThumbnail},
    {"scan", "scan FOLDER", runScan},
    {"make-reference", "make-reference DIR [--photos N] [--previews]", runMakeReference},
    {"catalogue", "catalogue FOLDER [--workers N] [--no-previews] [--catalogue URL]", runCatalogue},
    {"open-album", "open-album FOLDER [--workers N] [--catalogue URL]", runOpenAlbum},
    {"make-album",
     "make-album FOLDER --photos N [--other-records M] [--catalogue URL]",
     runMakeAlbum},
    {"bombs", "bombs DIR [--workers N]", runBombs},
    {"download", "download CARD ALBUM [--workers N]", runDownload},
    {"plan", "plan DIR [--photos N] [--kb K]", runPlan},
    {"view", "view FILE [--repeat N] | view --next FOLDER [--photos N] [--step-ms MS]", runView},
    {"rotate", "rotate FILE [--repeat N]", runRotate},
    {"print", "print ALBUM --pdf OUT [--repeat N]", runPrint},
    {"resize", "resize ALBUM --mode email|web [--workers N] [--rounds R]", runResize},
    {"ftp-upload", "ftp-upload DIR", runFtpUpload},
    {"responsiveness",
     "responsiveness [REFERENCE] [--what catalogue|download|email|print|all]",
     runResponsiveness},
};

int usage()
{
    Bench::complain(QStringLiteral("usage: glimmerbook-bench SUBCOMMAND ..."));
    for (const BenchCommand &c : kCommands) {
        Bench::complain(QStringLiteral("  ") + QLatin1String(c.usage));
    }
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    tuneAllocatorForPictures();
    // No window system: the measured work is the engine's, as in the catalogue builder. Printing
    // lays out text, which needs the font database of a (window-less) GUI application; the
    // responsiveness run drives the whole program, windows included, on the offscreen platform.
    const bool printing = argc > 1 && qstrcmp(argv[1], "print") == 0;
    const bool windows = argc > 1 && qstrcmp(argv[1], "responsiveness") == 0;
    if ((printing || windows) && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    std::unique_ptr<QCoreApplication> app;
    if (windows) {
        app = std::make_unique<QApplication>(argc, argv);
    } else if (printing) {
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty()) {
        return usage();
    }
    const QString name = args.takeFirst();
    for (const BenchCommand &c : kCommands) {
        if (name == QLatin1String(c.name)) {
            return c.run(args);
        }
    }
    return usage();
}
