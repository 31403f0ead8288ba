/*
 * Drives the web page options window (frmHTML) inside a program whose dialogs are scripted. It
 * checks what the window takes from a WebPageState on load, what its controls and previews show,
 * and what OK and Cancel write back. Each test builds a FormFixture, which owns the home, the
 * state, the scripted dialogs, the program and the shown form, and finds controls by object name.
 * The field helper reads one option back by the names the data tables use. Number and colour tests
 * are data-driven: each row names the tick box, label, list or preview involved and the field it
 * should set. OK is driven through cmdOK_Click after a page name is typed, because an empty name
 * keeps the window open.
 */
#include <memory>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "appstate.h"
#include "frmhtml.h"
#include "frmmsgbox.h"
#include "program.h"
#include "promptcontrols.h"
#include "scripteddialogs.h"
#include "testhome.h"
#include "webpage.h"

using namespace Qt::StringLiterals;

namespace {

/// A program without a main window, its dialogs scripted, and the options window on the web
/// page's values.
struct FormFixture
{
    // Copies before into webPage and builds the form on that member, so tests read the form's
    // results from f.webPage and not from the caller's value. Showing the form lets mouse clicks,
    // focus and visibility checks act on it.
    explicit FormFixture(const WebPageState &before = {})
        : webPage(before)
    {
        form = std::make_unique<frmHTML>(program, webPage);
        form->show();
    }

    // Looks a control up by object name among the form's children. A wrong name logs a warning and
    // returns null, so callers check the pointer before using it.
    template <typename W>
    W *control(const QString &name) const
    {
        W *found = form->findChild<W *>(name);
        if (!found) {
            qWarning("no control %s", qPrintable(name));
        }
        return found;
    }
    // Left-clicks the named widget at its centre, which is the QTest default position. If the name
    // is not found, only the warning from control happens.
    void click(const QString &name) const
    {
        if (QWidget *w = control<QWidget>(name)) {
            QTest::mouseClick(w, Qt::LeftButton);
        }
    }

    // Members are built in declaration order and destroyed in reverse. state comes from home,
    // program binds state and dialogs, and form, declared last, is destroyed first, before
    // everything it was built with.
    TestHome home;
    std::unique_ptr<AppState> state = home.makeState();
    ScriptedDialogs dialogs;
    Program program{*state, dialogs};
    WebPageState webPage;
    std::unique_ptr<frmHTML> form;
};

/// The field of the options a row of a table names.
QString field(const WebPageState &s, const QString &name)
{
    // Maps the names used in the data tables to the state's values, with numbers turned into text
    // so that one QString compare covers both kinds. PickedColor is on the state itself; the rest
    // are in its options. An unknown name warns and returns an empty QString, so the caller's
    // compare then fails.
    const WebPageOptions &o = s.options;
    const QList<std::pair<QString, QString>> fields = {
        {u"PickedColor"_s, s.PickedColor},
        {u"PageBackColor"_s, o.PageBackColor},
        {u"HeaderBackColor"_s, o.HeaderBackColor},
        {u"LeftBackColor"_s, o.LeftBackColor},
        {u"HeaderTextColor"_s, o.HeaderTextColor},
        {u"LeftTextColor"_s, o.LeftTextColor},
        {u"TableBorder"_s, QString::number(o.TableBorder)},
        {u"CellPadding"_s, QString::number(o.CellPadding)},
        {u"CellSpacing"_s, QString::number(o.CellSpacing)},
        {u"PhotoBorder"_s, QString::number(o.PhotoBorder)},
    };
    for (const auto &[key, value] : fields) {
        if (key == name) {
            return value;
        }
    }
    qWarning("no field %s", qPrintable(name));
    return {};
}

} // namespace

class TestFrmHtml : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadStateAndTexts();
    void numberOptions_data();
    void numberOptions();
    void colourChoices_data();
    void colourChoices();
    void frameBordersToggle();
    void helpButtonAndHeadingPreview();
    void pageNameSelectedWhenFocused();
    void okWithRefusedPageName_data();
    void okWithRefusedPageName();
    void cancelAnswers_data();
    void cancelAnswers();
};

void TestFrmHtml::loadStateAndTexts()
{
    // Sets both kinds of field to values other than their defaults. The test can then tell which
    // ones the form resets on load (picked colour, numbers, page colour, heading, alignment) and
    // which it keeps and shows (header background, left text colour, frame borders).
    WebPageState before;
    before.PickedColor = u"#123456"_s;
    before.WebPagePath = u"/album/Web_Page_01012024/Old.html"_s;
    before.options.TableBorder = 4;
    before.options.CellPadding = 3;
    before.options.PageBackColor = u"#00FF00"_s;
    before.options.Heading = u"Old heading"_s;
    before.options.TableAlign = u"Right"_s;
    before.options.HeaderBackColor = u"#112233"_s;
    before.options.LeftTextColor = u"#0000FF"_s;
    before.options.FrameBorder = u"YES"_s;
    FormFixture f(before);

    // The per-use options start afresh; the frame colours and borders are kept and shown.
    QCOMPARE(f.webPage.PickedColor, u"#FFFFFF"_s);
    QCOMPARE(f.webPage.options.TableBorder, 0);
    QCOMPARE(f.webPage.options.CellPadding, 0);
    QCOMPARE(f.webPage.options.PageBackColor, u"FFFFFF"_s);
    QVERIFY(f.webPage.options.Heading.isEmpty());
    QVERIFY(f.webPage.options.TableAlign.isEmpty());
    QCOMPARE(f.webPage.options.HeaderBackColor, u"#112233"_s);
    // The kept header colour #112233 shows as the header preview's Window colour: red 0x11, green
    // 0x22, blue 0x33.
    QCOMPARE(f.form->pnlHeader()->palette().color(QPalette::Window), QColor(0x11, 0x22, 0x33));
    // LeftTextColor #0000FF is pure blue, so the left label's WindowText equals Qt::blue.
    QCOMPARE(f.form->lblLeftText()->palette().color(QPalette::WindowText), QColor(Qt::blue));
    QVERIFY(f.form->chkFraBorders()->isChecked());
    QCOMPARE(f.form->pnlLeft()->frameShape(), QFrame::Box);

    QCOMPARE(f.form->windowTitle(), u"Web Page Properties"_s);
    // 7470 / 15 is 498 pixels, the window height without the help text.
    // helpButtonAndHeadingPreview checks that the height returns to this after the help is closed.
    QCOMPARE(f.form->height(), 7470 / 15);
    // TableAlign was reset to empty, yet the list shows Left out of its three entries.
    QCOMPARE(f.form->cboAlign()->currentText(), u"Left"_s);
    QCOMPARE(f.form->cboAlign()->count(), 3);
    QCOMPARE(f.form->cmdHelp()->text(), u"Web Page Help"_s);
    QCOMPARE(f.form->lblHeadertext()->text(), u"Header Frame Text"_s);
    // Each number list starts with no text shown and holds nine entries, and the ninth (index 8)
    // reads 9.
    for (const QString &list :
         {u"cboTableBorder"_s, u"cboPadding"_s, u"cboSpacing"_s, u"cboImageBorder"_s}) {
        QComboBox *box = f.control<QComboBox>(list);
        QVERIFY(box);
        QVERIFY2(box->currentText().isEmpty(), qPrintable(list));
        QCOMPARE(box->count(), 9);
        QCOMPARE(box->itemText(8), u"9"_s);
    }
    const QList<std::pair<QString, QString>> captions = {
        {u"Label7"_s, u"Enter a name for your Web Page:"_s},
        {u"Label10"_s, u".html"_s},
        {u"Label12"_s, u"Web Page Heading:"_s},
        {u"Label11"_s, u"Table Alignment:"_s},
        {u"Label14"_s, u"Table Border Width"_s},
        {u"Label15"_s, u"Background Color"_s},
        {u"Label13"_s, u"(Select Color)"_s},
        {u"Label16"_s, u"Cell Padding"_s},
        {u"Label17"_s, u"Cell Spacing"_s},
        {u"Label18"_s, u"Photo Border Width"_s},
        {u"Label4"_s, u"(This sets the margins for each cell in the table)"_s},
        {u"Label5"_s, u"(This sets the space between cells in the table)"_s},
        {u"lblFraBorders"_s, u"Show Frame Borders"_s},
        {u"lblLeftText"_s, u"Left Frame Text"_s},
    };
    for (const auto &[name, caption] : captions) {
        QLabel *label = f.control<QLabel>(name);
        QVERIFY(label);
        QCOMPARE(label->text(), caption);
    }
    // Every option tick box starts unticked, in step with the reset numbers and page colour.
    for (const QString &box : {u"chkTableBorder"_s,
                               u"chkBackgroundColor"_s,
                               u"chkCellPadding"_s,
                               u"chkCellSpacing"_s,
                               u"chkImageBorder"_s}) {
        QVERIFY2(!f.control<QCheckBox>(box)->isChecked(), qPrintable(box));
    }
}

void TestFrmHtml::numberOptions_data()
{
    // Each row ties together an option's tick box, the label beside it, its number list and the
    // field name that field() reads back after OK.
    QTest::addColumn<QString>("check");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("field");
    // clang-format off
    QTest::newRow("table border") << u"chkTableBorder"_s << u"Label14"_s << u"cboTableBorder"_s << u"TableBorder"_s;
    QTest::newRow("cell padding") << u"chkCellPadding"_s << u"Label16"_s << u"cboPadding"_s << u"CellPadding"_s;
    QTest::newRow("cell spacing") << u"chkCellSpacing"_s << u"Label17"_s << u"cboSpacing"_s << u"CellSpacing"_s;
    QTest::newRow("photo border") << u"chkImageBorder"_s << u"Label18"_s << u"cboImageBorder"_s << u"PhotoBorder"_s;
    // clang-format on
}

void TestFrmHtml::numberOptions()
{
    QFETCH(QString, check);
    QFETCH(QString, label);
    QFETCH(QString, list);
    QFETCH(QString, field);
    FormFixture f;
    QCheckBox *tick = f.control<QCheckBox>(check);
    QComboBox *numbers = f.control<QComboBox>(list);
    QVERIFY(tick && numbers);

    // The label toggles its tick box.
    f.click(label);
    // A click on the label ticks the box and a second click unticks it, so the label acts as part
    // of the tick box.
    QVERIFY(tick->isChecked());
    f.click(label);
    QVERIFY(!tick->isChecked());

    // A number chosen but its option unticked again: the option keeps 0.
    numbers->setCurrentIndex(6);
    Q_EMIT numbers->activated(6);
    QVERIFY(tick->isChecked());
    // Unticking after the pick makes OK store 0, even though the list still shows index 6.
    tick->click();
    f.form->txtPageName()->setText(u"Page"_s);
    f.form->cmdOK_Click();
    // The leading :: picks the namespace helper, because the local QString named field hides it
    // inside this function.
    QCOMPARE(::field(f.webPage, field), u"0"_s);

    // Choosing a number ticks the option; OK takes the number.
    FormFixture g;
    QComboBox *chosen = g.control<QComboBox>(list);
    chosen->setCurrentIndex(2);
    Q_EMIT chosen->activated(2);
    QVERIFY(g.control<QCheckBox>(check)->isChecked());
    g.form->txtPageName()->setText(u"Page"_s);
    g.form->cmdOK_Click();
    QCOMPARE(g.form->result(), int(QDialog::Accepted));
    QCOMPARE(::field(g.webPage, field), u"3"_s);
}

void TestFrmHtml::colourChoices_data()
{
    // answer is the colour the scripted colour dialog hands back, and confirmed says whether it
    // comes back accepted. value is the upper-case #RRGGBB that both the field and the preview
    // must end with.
    QTest::addColumn<QString>("control");
    QTest::addColumn<QColor>("answer");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    // clang-format off
    QTest::newRow("background box") << u"picColor"_s << QColor(255, 0, 0) << true << u"PickedColor"_s << u"#FF0000"_s;
    // A cancelled row expects the field to end at a plain white or black and not at the answer.
    QTest::newRow("background box cancelled") << u"picColor"_s << QColor(255, 0, 0) << false << u"PickedColor"_s << u"#FFFFFF"_s;
    QTest::newRow("header frame") << u"pnlHeader"_s << QColor(0xFF, 0x80, 0x00) << true << u"HeaderBackColor"_s << u"#FF8000"_s;
    QTest::newRow("left frame") << u"pnlLeft"_s << QColor(0x00, 0x40, 0x00) << true << u"LeftBackColor"_s << u"#004000"_s;
    QTest::newRow("left frame cancelled") << u"pnlLeft"_s << QColor(0x00, 0x40, 0x00) << false << u"LeftBackColor"_s << u"#FFFFFF"_s;
    QTest::newRow("header text") << u"lblHeadertext"_s << QColor(0x12, 0x34, 0x56) << true << u"HeaderTextColor"_s << u"#123456"_s;
    QTest::newRow("left text cancelled") << u"lblLeftText"_s << QColor(0x12, 0x34, 0x56) << false << u"LeftTextColor"_s << u"#000000"_s;
    // clang-format on
}

void TestFrmHtml::colourChoices()
{
    QFETCH(QString, control);
    QFETCH(QColor, answer);
    QFETCH(bool, confirmed);
    QFETCH(QString, field);
    QFETCH(QString, value);
    FormFixture f;
    // The answer is queued before the click that opens the colour dialog, because the dialog runs
    // modally inside that click.
    f.dialogs.answerColor(answer, confirmed);

    f.click(control);

    // The dialog starts at the colour shown, and its colour is taken either way.
    const QList<ScriptedDialogs::Shown> asked = f.dialogs.shownOfKind(u"color"_s);
    // Each click must open exactly one colour dialog.
    QCOMPARE(asked.size(), 1);
    QCOMPARE(::field(f.webPage, field), value);
    QWidget *shown = f.control<QWidget>(control);
    // Labels show the chosen colour as their text colour; the panels and the picture box show it
    // as their background.
    const QPalette::ColorRole role =
        control.startsWith(u"lbl") ? QPalette::WindowText : QPalette::Window;
    // QColor::name gives lower-case #rrggbb, so it is upper-cased to match the table.
    QCOMPARE(shown->palette().color(role).name(QColor::HexRgb).toUpper(), value);
    // Only the background box also ticks its option, and OK then copies PickedColor into
    // PageBackColor.
    if (control == u"picColor") {
        QVERIFY(f.control<QCheckBox>(u"chkBackgroundColor"_s)->isChecked());
        f.form->txtPageName()->setText(u"Page"_s);
        f.form->cmdOK_Click();
        QCOMPARE(f.webPage.options.PageBackColor, value);
    }
}

void TestFrmHtml::frameBordersToggle()
{
    FormFixture f;
    // A fresh state has no FrameBorder value and unboxed previews.
    QCOMPARE(f.form->pnlHeader()->frameShape(), QFrame::NoFrame);
    QVERIFY(f.webPage.options.FrameBorder.isEmpty());

    // Each click on the label flips the stored text between YES and NO and redraws both previews
    // as Box or NoFrame.
    f.click(u"lblFraBorders"_s);
    QCOMPARE(f.webPage.options.FrameBorder, u"YES"_s);
    QVERIFY(f.form->chkFraBorders()->isChecked());
    QCOMPARE(f.form->pnlHeader()->frameShape(), QFrame::Box);
    QCOMPARE(f.form->pnlLeft()->frameShape(), QFrame::Box);

    f.click(u"lblFraBorders"_s);
    QCOMPARE(f.webPage.options.FrameBorder, u"NO"_s);
    QVERIFY(!f.form->chkFraBorders()->isChecked());
    QCOMPARE(f.form->pnlLeft()->frameShape(), QFrame::NoFrame);

    // The tick box itself keeps the value and the previews in step.
    f.form->chkFraBorders()->click();
    QCOMPARE(f.webPage.options.FrameBorder, u"YES"_s);
    QCOMPARE(f.form->pnlHeader()->frameShape(), QFrame::Box);
}

void TestFrmHtml::helpButtonAndHeadingPreview()
{
    FormFixture f;
    // Label9 carries the help text; the check covers only its opening sentences.
    QLabel *help = f.control<QLabel>(u"Label9"_s);
    QVERIFY(help->text().startsWith(u"Once your html page has been created you will need to move "
                                    "all the files in the folder Glimmerbook created up to your "
                                    "website. You can do this by using the built in FTP program "
                                    "in Glimmerbook."_s));
    // The help text lies below the normal height.
    QVERIFY(help->geometry().top() >= f.form->height());

    f.form->cmdHelp()->click();
    // 8880 / 15 is 592 pixels, tall enough for the help label's bottom edge. A second click goes
    // back to 498 and to the first caption.
    QCOMPARE(f.form->height(), 8880 / 15);
    QCOMPARE(f.form->cmdHelp()->text(), u"Close Help"_s);
    QVERIFY(help->geometry().bottom() < f.form->height());
    f.form->cmdHelp()->click();
    QCOMPARE(f.form->height(), 7470 / 15);
    QCOMPARE(f.form->cmdHelp()->text(), u"Web Page Help"_s);

    // keyClicks sends real key events, so the form's edit signals fire as they would for typing.
    QTest::keyClicks(f.form->txtHeading(), u"Hi & <b>"_s);
    // The ampersand and the tag come through unchanged in the preview.
    QCOMPARE(f.form->lblHeadertext()->text(), u"Hi & <b>"_s);
    // Shown as the page shows it: the markup is text.
    f.form->txtHeading()->clear();
    QTest::keyClicks(f.form->txtHeading(), u"Holiday <b>\"Fun\"</b>"_s);
    QLabel *preview = f.form->lblHeadertext();
    QCOMPARE(preview->text(), u"Holiday <b>\"Fun\"</b>"_s);
    QCOMPARE(preview->textFormat(), Qt::PlainText);
    // A plain-text label in the same font gives the width the literal text needs. Equal size hints
    // show that the preview draws the tags as characters and not as bold markup.
    QLabel literal(u"Holiday <b>\"Fun\"</b>"_s);
    literal.setFont(preview->font());
    literal.setTextFormat(Qt::PlainText);
    QCOMPARE(preview->sizeHint().width(), literal.sizeHint().width());
    // Emptying the heading brings back the placeholder caption Header Frame Text.
    f.form->txtHeading()->selectAll();
    QTest::keyClick(f.form->txtHeading(), Qt::Key_Delete);
    QCOMPARE(f.form->lblHeadertext()->text(), u"Header Frame Text"_s);
}

void TestFrmHtml::pageNameSelectedWhenFocused()
{
    // Focus starts in the heading, and the window must be active for a click to move focus.
    // QTRY_COMPARE polls the event loop, so a selection made after the click's events are handled
    // still counts.
    FormFixture f;
    f.form->txtPageName()->setText(u"Holiday"_s);
    f.form->txtHeading()->setFocus();
    f.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
    QTest::mouseClick(f.form->txtPageName(), Qt::LeftButton, {}, QPoint(4, 4));
    QTRY_COMPARE(f.form->txtPageName()->selectedText(), u"Holiday"_s);
}

void TestFrmHtml::okWithRefusedPageName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("notice");
    // missing covers empty and blank-only names. unusable covers a slash, "." or "..", and control
    // characters such as a tab.
    const QString missing = u"\nEnter a Name for your Web Page and then continue."_s;
    const QString unusable = u"\nA Web Page name cannot hold \"/\" or control characters, or be "
                             "\".\" or \"..\".\nEnter another Name for your Web Page and then "
                             "continue."_s;
    QTest::newRow("empty") << u""_s << missing;
    QTest::newRow("blanks") << u"   "_s << missing;
    QTest::newRow("separator") << u"../AC/DC live"_s << unusable;
    QTest::newRow("dot dot") << u".."_s << unusable;
    QTest::newRow("control character") << u"a\tb"_s << unusable;
}

void TestFrmHtml::okWithRefusedPageName()
{
    QFETCH(QString, name);
    QFETCH(QString, notice);
    WebPageState before;
    before.WebPagePath = u"/a/Web_Page_01012024/Old.html"_s;
    FormFixture f(before);
    f.form->txtPageName()->setText(name);
    f.form->txtHeading()->setText(u"Heading"_s);
    // The defaults are chosen to fail: entryShown starts true and cancelShown false, so the checks
    // below pass only if the handler ran and looked at the box.
    QString told;
    bool entryShown = true;
    bool cancelShown = false;
    // The next modal dialog is inspected as a frmMsgBox (its help text and which parts are
    // visible) and then closed by clicking its cmdOK.
    f.dialogs.onExec(ScriptedDialogs::inspect(
        [&](QDialog &dialog) {
            auto *box = qobject_cast<frmMsgBox *>(&dialog);
            QVERIFY(box);
            told = box->helpText();
            // isVisibleTo(box) judges visibility relative to the box, so it gives a meaningful
            // answer even while the dialog itself is not on screen.
            entryShown = PromptControls::txtEntry(*box)->isVisibleTo(box)
                || PromptControls::lblMsg(*box)->isVisibleTo(box);
            cancelShown = PromptControls::cmdCancel(*box)->isVisibleTo(box);
        },
        ScriptedDialogs::click(u"cmdOK"_s)));

    f.form->cmdOK_Click();

    QCOMPARE(told, notice);
    QVERIFY(!entryShown);
    QVERIFY(cancelShown);
    // The window stays open and nothing was taken.
    QVERIFY(f.form->isVisible());
    QCOMPARE(f.webPage.WebPagePath, u"/a/Web_Page_01012024/Old.html"_s);
    QVERIFY(f.webPage.options.Heading.isEmpty());

    // A name given: the page path is the name as typed + ".html".
    f.form->txtPageName()->setText(u" My Page "_s);
    // Index 1 of the alignment list is stored as Center.
    f.form->cboAlign()->setCurrentIndex(1);
    f.form->cmdOK_Click();
    QCOMPARE(f.form->result(), int(QDialog::Accepted));
    QVERIFY(!f.form->isVisible());
    QCOMPARE(f.webPage.WebPagePath, u" My Page .html"_s);
    QCOMPARE(f.webPage.options.Heading, u"Heading"_s);
    QCOMPARE(f.webPage.options.TableAlign, u"Center"_s);
    // An accepted close leaves cmdCancelTag empty; cancelAnswers shows it set to "cancel" when the
    // window is cancelled.
    QVERIFY(f.form->cmdCancelTag.isEmpty());
}

void TestFrmHtml::cancelAnswers_data()
{
    // Both rows must end the same way, whether through the Cancel button or the Escape key on the
    // window.
    QTest::addColumn<bool>("escape");
    QTest::newRow("Cancel button") << false;
    QTest::newRow("Escape key") << true;
}

void TestFrmHtml::cancelAnswers()
{
    QFETCH(bool, escape);
    FormFixture f;
    // A valid name is typed so that the empty path afterwards can come only from cancelling, not
    // from a refused name.
    f.form->txtPageName()->setText(u"Page"_s);
    if (escape) {
        QTest::keyClick(f.form.get(), Qt::Key_Escape);
    } else {
        f.form->cmdCancel()->click();
    }
    QCOMPARE(f.form->cmdCancelTag, u"cancel"_s);
    QCOMPARE(f.form->result(), int(QDialog::Rejected));
    QVERIFY(!f.form->isVisible());
    // The fixture's state started with no page path, and cancelling does not set one.
    QVERIFY(f.webPage.WebPagePath.isEmpty());
}

// QTEST_MAIN creates the application object the widgets need and runs each private slot in turn.
// The moc include supplies the Q_OBJECT code for the class defined in this .cpp.
QTEST_MAIN(TestFrmHtml)
#include "tst_frmhtml.moc"
