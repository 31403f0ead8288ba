#pragma once

#include <QString>

#include "mediadownload.h"

class Program;

/// The main window's handler of the media watcher's notifications: code 32 (and 256, a drive
/// added) downloads the photos of path when description or path says "REMOVABLE"; 262144
/// refreshes the free-space display; any other code does nothing.
void ShellSpy_ShellUpdated(Program &program,
                           long code,
                           const QString &description,
                           const QString &path);

/// Starts HandleMediaFound as the program's job when description or sourcePath says
/// "REMOVABLE": the copies, their checks, the cataloguing and the deletion run on the job's
/// worker; its questions (the prompt dialog's, the album picker in mode "HandleMediaFound") are
/// shown in dialogs of their own while the window thread goes on, and the progress window,
/// the album page and the free-space display are updated from the window thread. Closing the
/// main window does not stop it. Refused with the busy notice while other long work runs;
/// returns whether the job started.
bool runMediaDownload(Program &program,
                      const QString &sourcePath,
                      const QString &description,
                      bool manual);

/// The Download command, as a job: the album picker in mode "manualdownload" chooses the folder,
/// whose photos are then downloaded (no first question, no deletion).
void ManualDownloadCommand(Program &program);
