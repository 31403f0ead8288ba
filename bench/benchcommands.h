#pragma once

#include <QStringList>

/// One subcommand of glimmerbook-bench: its name on the command line, a one-line usage text and
/// the function that runs it with the remaining arguments, returning the process exit code.
struct BenchCommand
{
    const char *name;
    const char *usage;
    int (*run)(const QStringList &args);
};

/// thumbnail FOLDER [--workers N]: the catalogue's per-photo work on every photo of FOLDER.
int runThumbnail(const QStringList &args);
/// scan FOLDER: the album folder scan.
int runScan(const QStringList &args);
/// make-reference DIR [--photos N] [--previews]: the reference photos and folders the
/// benchmarks run on; --previews also writes DIR/camera, the photos with a camera's EXIF preview.
int runMakeReference(const QStringList &args);
/// catalogue FOLDER [--workers N]: the whole-album catalogue builder into the program home's
/// catalogue.
int runCatalogue(const QStringList &args);
/// open-album FOLDER [--workers N]: the page built from the catalogue, the sync behind it and a
/// scroll through the album.
int runOpenAlbum(const QStringList &args);
/// make-album FOLDER --photos N [--other-records M]: a catalogued album of small photos, and
/// records of other albums beside it.
int runMakeAlbum(const QStringList &args);
/// bombs DIR [--workers N]: the catalogue builder over hostile pictures made in DIR/bombs; peak
/// memory and the slowest file.
int runBombs(const QStringList &args);
/// download CARD ALBUM: the download's verified copy of every photo of CARD into ALBUM, against
/// cp of the same files.
int runDownload(const QStringList &args);
/// view FILE: the viewer's decode and fit of one photo in a 1600 x 1000 viewer, against djpeg.
/// view --next FOLDER: the viewer's steps through the folder's photos, one every 100 ms, each
/// timed to its photo drawn (p50, p95 after the prefetch warms up).
int runView(const QStringList &args);
/// rotate FILE: a quarter turn of a JPEG file saved whole, against jpegtran.
int runRotate(const QStringList &args);
/// print ALBUM --pdf OUT: the album's thumbnail sheets to PDF (no pauses), against montage.
int runPrint(const QStringList &args);
/// resize ALBUM --mode email|web [--workers N]: e-mail or both web copies of every photo,
/// against vipsthumbnail making the same sizes.
int runResize(const QStringList &args);
/// ftp-upload DIR: 200 files of 100 KB uploaded through the FTP session to a local test server,
/// against curl uploading them in one connection.
int runFtpUpload(const QStringList &args);
/// responsiveness [REFERENCE] [--what catalogue|download|email|print|all]: the window thread's
/// event-loop latency (p50, p99, max) while the whole program catalogues, downloads, makes
/// e-mail copies and prints through its main window commands, on the photos of a reference set.
int runResponsiveness(const QStringList &args);
/// plan DIR [--photos N] [--kb K]: the download plan of a new card and of a card downloaded
/// before (nine in ten photos known), against sha256sum reading the same candidates.
int runPlan(const QStringList &args);
