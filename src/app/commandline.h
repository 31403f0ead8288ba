#pragma once

#include <QByteArrayList>
#include <QString>
#include <QStringList>

class Application;

/// What the program was started with: "glimmerbook [--help] [--version] [FILE | FOLDER]...".
struct CommandLine
{
    bool help = false;
    bool version = false;
    /// The photos and folders to open, absolute and clean, in the order given.
    QStringList paths;
    /// An option the program does not know ("unknown option: -x"); empty when all is well.
    QString error;
};

/// Reads the arguments after the program's name. Arguments are bytes (file names need not be
/// UTF-8); relative paths are taken from currentFolder. "--" ends the options, so a file named
/// "-x" can be opened as "glimmerbook -- -x".
CommandLine parseCommandLine(const QByteArrayList &arguments, const QString &currentFolder);

/// The text --help prints.
QString commandLineHelp();
/// The line --version prints: "glimmerbook " + major.minor.revision.
QString commandLineVersion();

/// Opens path in the running program, its main window shown first: a folder as an album page,
/// a file in a new viewer (a file that is no photo gets the viewer's own notice). A path that
/// is not there is logged under "modMain - Main".
void openFromCommandLine(Application &application, const QString &path);

/// What the program shows, for the tests' control requests: "viewer" gives the photo of the
/// active viewer, "album" the folder of the album page open; empty when none.
QString shownPath(Application &application, const QString &what);
