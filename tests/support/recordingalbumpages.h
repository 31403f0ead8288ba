#pragma once

#include <functional>

#include <QString>
#include <QStringList>

#include "featureseams.h"

/// Album pages for window tests of one subsystem: records what was asked of them, and runs
/// onCatalogue for the promotion catalogue. Attach with program.links().albumPages = &pages.
class RecordingAlbumPages : public AlbumPages
{
public:
    void openAlbumPage(const QString &albumPath) override { opened << albumPath; }
    void showWizardAlbumPage(const QString &folder, int wizardWidth) override
    {
        wizardPages << folder;
        wizardWidths << wizardWidth;
    }
    bool unloadAlbumPages() override
    {
        ++unloads;
        return true;
    }
    void cataloguePromoPictures() override
    {
        if (onCatalogue) {
            onCatalogue();
        }
    }

    QStringList opened;
    QStringList wizardPages;
    QList<int> wizardWidths;
    int unloads = 0;
    std::function<void()> onCatalogue;
};
