#pragma once

#include <QString>

class ImageMan;
class Program;

/// The main window's Print: the album page active inside the main window prints its album's
/// thumbnail sheets (and its Tag is emptied); the viewer active prints its photo; any other
/// active window prints nothing; with no window inside the main window the album picker asks
/// for the album to print (Cancel prints nothing).
void PrintCommand(Program &program);

/// PrintPictureBoxThumbNails from the windows: the page set-up (orientation) and the print
/// dialog (printer, copies), either cancelled ends it quietly (the busy guard is held while they
/// are open). Then the sheets are printed by a job on the program's runner, with the program's
/// pauses, while the printing notice shows; the notice's Cancel cancels the job (no further
/// sheet, the pause ended, a PDF file not written), and closing the windows only stops showing
/// it. Returns once the job started. fallbackCaption stands in for a blank album path (the
/// album window's caption).
void printAlbum(Program &program, const QString &albumPath, const QString &fallbackCaption = {});

/// PrintIMageBestFit from the windows: the print dialog, then the picture (copied) alone on one
/// page, printed by a job on the program's runner. Returns once the job started.
void printPhoto(Program &program, const ImageMan &picture);
