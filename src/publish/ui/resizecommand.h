#pragma once

#include <QPointer>

#include "resizeimages.h"

class AlbumDocument;
class Program;

/// The resizer's context in the running program: its error log, the program home (the e-mail
/// folder lies beside it), one decoding thread per core.
ResizeContext resizeContext(const Program &program);

/// The photos ticked on album (SelectedPhotos, in ticking order), looked up among its cells;
/// album may be null (the entries' own paths are used).
QList<ResizePhoto> tickedPhotos(const Program &program, const AlbumDocument *album);

/// The Resize command: e-mail copies of the photos ticked on the active album page, made by a
/// job on the program's runner (returns once it started, or after the busy notice), with the
/// progress window while they are made; when the job ends, finishResize(). Closing the page or
/// the main window meanwhile only stops showing it: the copies are completed (or, when the
/// program shuts down, each is written whole or not at all).
void runResizeCommand(Program &program);

/// What the windows do with a resizer's outcome: the notice when nothing was ticked; otherwise
/// the ticks of album and SelectedPhotos cleared (when the album is still open: closing it
/// emptied SelectedPhotos already), the output folder on the clipboard, and the closing message
/// (with the "View Web Page" button after a web page).
void finishResize(Program &program,
                  const QPointer<AlbumDocument> &album,
                  const ResizeOutcome &outcome);
