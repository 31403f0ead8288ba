#include "publishui.h"

#include "frmftp.h"
#include "printcommand.h"
#include "program.h"
#include "resizecommand.h"
#include "webpagecommand.h"

PublishUi::PublishUi(Program &program, QObject *parent)
    : QObject(parent)
    , m_program(program)
{
    // Printing: the Print command and the viewer's Print Photo.
    program.provide(MainCommand::Print, this, [this] {
        PrintCommand(m_program);
    });

    // E-mail copies and the web page.
    program.provide(MainCommand::Resize, this, [this] {
        runResizeCommand(m_program);
    });
    program.provide(MainCommand::WebPage, this, [this] {
        runWebPageCommand(m_program);
    });

    // FTP: site profiles, the session window and its transfers.
    program.provide(MainCommand::Ftp, this, [this] {
        showFtpWindow(m_program);
    });
}

PublishUi::~PublishUi() = default;

void PublishUi::printPhoto(const ImageMan &picture)
{
    if (!m_program.refuseWhenBusy()) {
        ::printPhoto(m_program, picture);
    }
}
