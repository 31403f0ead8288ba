#pragma once

#include <QObject>

#include "photoseams.h"

class Program;

/// The publishing module: resizing, the web page, FTP and printing provide their commands
/// (MainCommand::Resize, WebPage, Ftp, Print) here as they arrive.
class PublishUi : public QObject, public PhotoPrinter
{
    Q_OBJECT

public:
    explicit PublishUi(Program &program, QObject *parent = nullptr);
    ~PublishUi() override;

    // PhotoPrinter: the viewer's Print Photo (no main window command: the busy guard is asked
    // here).
    void printPhoto(const ImageMan &picture) override;

private:
    Program &m_program;
};
