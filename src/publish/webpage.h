#pragma once

#include <optional>

#include <QColor>
#include <QDate>
#include <QString>
#include <QStringList>

#include "errorlog.h"
#include "failure.h"
#include "resizeimages.h"

/// The options of the generated web page. The numbers and the heading are set afresh every time
/// the options window opens; the frame colours, text colours and FrameBorder are kept from one
/// use to the next while the program runs.
struct WebPageOptions
{
    qint16 TableBorder = 0;
    /// The right frame's first page colour: "FFFFFF" (no "#") until a colour is picked.
    QString PageBackColor = QStringLiteral("FFFFFF");
    /// Written as 5 when 0.
    qint16 CellPadding = 0;
    qint16 CellSpacing = 0;
    qint16 PhotoBorder = 0;
    /// Collected from the alignment list; no page uses it.
    QString TableAlign;
    QString Heading;
    QString LeftBackColor;
    QString HeaderBackColor;
    QString HeaderTextColor;
    QString LeftTextColor;
    /// "YES", "NO", or empty until the frame border label is used.
    QString FrameBorder;

    /// The options window's load: the per-use fields return to their first values.
    void resetForWindowLoad();
};

/// The web page's shared values, held by the publishing module for the program's run.
struct WebPageState
{
    /// The page name + ".html" after OK; the frameset page's full path once it is written.
    QString WebPagePath;
    /// The background colour box's colour, "#" + RRGGBB; "#FFFFFF" at every window load.
    QString PickedColor = QStringLiteral("#FFFFFF");
    WebPageOptions options;

    /// The options window's load.
    void windowLoaded();
};

/// colour, a 24-bit value laid out blue-green-red (&H00BBGGRR), as "#" + RRGGBB in upper case.
/// Bits above the low 24 are dropped: 0 gives "#000000", 0x0080FF gives "#FF8000".
QString ColorToHtmlHex(quint32 colour);
/// The blue-green-red value of a colour (what the colour dialog's Color property holds).
quint32 bgrValue(const QColor &colour);

/// The options window's texts.
namespace WebPageTextUi {
/// The notice when no album page is open.
QString noAlbumNotice();
/// The notice when OK is pressed with an empty page name.
QString missingNameNotice();
/// The notice when OK is pressed with a page name that is no plain file name ("/", ".", "..",
/// control characters).
QString unusableNameNotice();
/// The notice OK shows for a page name, or "" when the name can be used: blank after trimming
/// gives missingNameNotice(), a name that is no plain file name unusableNameNotice().
QString pageNameNotice(const QString &pageName);
/// The heading preview's caption for a heading (the placeholder when it is empty).
QString headerPreview(const QString &heading);
/// The help button's caption and the window height in twips after a click on it, given its
/// current caption.
QString helpCaptionAfterClick(const QString &caption);
int heightAfterHelpClick(const QString &caption);
} // namespace WebPageTextUi

/// FrameBorder and the tick after a click on the "Show Frame Borders" label with the tick box
/// ticked or not: ticking gives "YES" (preview borders on), unticking "NO".
QString frameBorderAfterClick(bool wasTicked);

/// The page name offered for an album: the last component of the album path, or, when that
/// path is blank, the active album window's caption.
QString suggestedPageName(const QString &currentAlbumPath, const QString &activeCaption);

/// The page folder of an album on a day: the album, a separator unless it ends with one, and
/// "Web_Page_" + "mmddyyyy".
QString webPageFolder(const QString &albumPath, const QDate &day);

/// What the options window holds when OK is pressed.
struct WebPageForm
{
    QString pageName;
    QString heading;
    /// The alignment list's text.
    QString align;
    /// Each number option: ticked, and its list's text.
    bool tableBorderTicked = false;
    QString tableBorder;
    bool cellPaddingTicked = false;
    QString cellPadding;
    bool cellSpacingTicked = false;
    QString cellSpacing;
    bool photoBorderTicked = false;
    QString photoBorder;
    bool backgroundTicked = false;
};

/// The options window's OK. With a page name that WebPageTextUi::pageNameNotice() refuses
/// (blank, or not a plain file name) nothing changes and the window shows that notice and stays
/// open (returns false), before any folder or file is made. Otherwise
/// the heading, alignment, ticked numbers (an empty list text counts 0; unticked keeps 0) and,
/// when ticked, the background colour from PickedColor are taken, WebPagePath becomes the
/// untrimmed name + ".html", and the window closes (returns true).
bool acceptWebPageForm(const WebPageForm &form, WebPageState &state);

/// Writes the frameset page, the left page, "blank.htm" and "header.htm" into folder.
/// pagePath holds the page's file name on entry ("Holiday.html") and the frameset page's full
/// path on return. photoFileNames are the album's photos in the page's order. Each file is
/// written whole, replacing one of the same name; a file that fails is logged under
/// "modMain - WriteWebPageFiles" and the next one is written. A page name that is not a plain
/// file name (it holds "/") is refused and logged for the two files named after it.
/// CellPadding 0 is made 5 in options.
void WriteWebPageFiles(const QString &folder,
                       QString &pagePath,
                       WebPageOptions &options,
                       const QStringList &photoFileNames,
                       const ErrorLog &log);

/// The web page command after the options window's OK: the page folder for today in the album
/// (created when missing), the four files for the album's photos (the folder scan without
/// subfolders), and both picture sizes for photos (every photo of the page, ticked by the
/// caller). Every failing step is logged and the next one follows. Returns the resizer's
/// outcome: the window clears the ticks, sets the clipboard and shows the closing message.
ResizeOutcome createWebPage(const ResizeContext &context,
                            WebPageState &state,
                            const QString &currentAlbumPath,
                            const QStringList &pictureExtensions,
                            const QList<ResizePhoto> &photos,
                            const QDate &today);
