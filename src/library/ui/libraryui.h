#pragma once

#include <QObject>

#include "featureseams.h"

class Program;

/// The photo library's module: implements AlbumPages for the other features (Open Album, the
/// wizard's page, the first run's promotion catalogue); the Application hands it to the program.
class LibraryUi : public QObject, public AlbumPages
{
    Q_OBJECT

public:
    explicit LibraryUi(Program &program, QObject *parent = nullptr);
    ~LibraryUi() override;

    void openAlbumPage(const QString &albumPath) override;
    void showWizardAlbumPage(const QString &folder, int wizardWidth) override;
    bool unloadAlbumPages() override;
    void cataloguePromoPictures() override;
    QString catalogueNotice() override;

private:
    Program &m_program;
};
