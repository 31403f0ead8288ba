#pragma once

class Program;
struct WebPageState;

/// The web page's shared values for the program's run (WebPagePath, PickedColor and the page
/// options, whose frame colours and FrameBorder last from one use to the next).
WebPageState &webPageState(Program &program);

/// The Web Page command: with an album page open, the options window offers the album's name
/// as the page name; after its OK every photo of the page is ticked, and a job on the program's
/// runner makes the page folder of today in the album with the four page files and the small
/// and large pictures (returns once it started); when it ends, finishResize() clears the ticks,
/// puts the folder on the clipboard and shows the closing message whose "View Web Page" button
/// opens the page. Closing the page or the main window meanwhile only stops showing it; when the
/// program shuts down every file is written whole or not at all. Without an album page a notice
/// says to open one; Cancel leaves everything as it was.
void runWebPageCommand(Program &program);
