#include "tasksui.h"

#include "albumdocument.h"
#include "albumpages.h"
#include "albumpicker.h"
#include "appstate.h"
#include "downloadcommand.h"
#include "frmexifinfo.h"
#include "frmorgwizard.h"
#include "mediaarrival.h"
#include "pagemodel.h"
#include "pastecommand.h"
#include "program.h"
#include "prompts.h"
#include "renamecommand.h"
#include "shellcommands.h"
#include "shelltexts.h"

TasksUi::TasksUi(Program &program, QObject *parent)
    : QObject(parent)
    , m_program(program)
{
    program.setExifReaderCheck(&m_exifReaderCheck);
    program.provide(MainCommand::OpenAlbum, this, [this] {
        OpenAlbumCommand(m_program);
    });
    program.provide(MainCommand::NewAlbum, this, [this] {
        NewAlbumCommand(m_program);
    });
    program.provide(MainCommand::Rename, this, [this] {
        renameCommand();
    });

    // Download, media arrival, rename in place and by category, the wizard, paste.
    m_mediaArrival = std::make_unique<MediaArrival>(program);
    program.provide(MainCommand::Download, this, [this] {
        ManualDownloadCommand(m_program);
    });
    program.provide(MainCommand::OrganizeWizard, this, [this] {
        OrganizeWizardCommand(m_program);
    });
    program.provide(MainCommand::Paste, this, [this] {
        PasteCommand(m_program);
    });
    albumPageHooks(program).renameFile =
        [this](int index, AlbumDocument &page, const QString &mode, const QString &oldPath) {
            renameCellInPlace(m_program, index, page, mode, oldPath);
        };
    albumPickerHooks(program).albumModeOK = [this](frmDirListBox &picker) {
        renameCategoryFromPicker(m_program, picker);
    };

    // The viewer and the photo information.
    taskSeams(program).viewer = &m_photoViewer;
    AlbumPageHooks &hooks = albumPageHooks(program);
    hooks.showPhotoInViewer = [this](int index, AlbumDocument &page, bool pasted) {
        ShowPhotoInViewer(m_program, &page, pasted, index, QString());
    };
    hooks.showPhotoInformation = [this](int index, AlbumDocument &page, const QString &path) {
        const QImage thumbnail = index >= 0 && index < page.model().count()
            ? page.model().cell(index).picture
            : QImage();
        showPhotoInformation(m_program, path, thumbnail);
    };
    taskSeams(program).pickAlbumToPrint = [this] {
        return PickAlbumToPrint(m_program);
    };
    program.provide(MainCommand::OpenImage, this, [this] {
        OpenImageCommand(m_program);
    });
    program.provide(MainCommand::SaveImageAs, this, [this] {
        SaveImageAsCommand(m_program);
    });
}

TasksUi::~TasksUi()
{
    albumPageHooks(m_program).renameFile = nullptr;
    albumPickerHooks(m_program).albumModeOK = nullptr;
    if (m_program.exifReaderCheck() == &m_exifReaderCheck) {
        m_program.setExifReaderCheck(nullptr);
    }
    if (taskSeams(m_program).viewer == &m_photoViewer) {
        taskSeams(m_program).viewer = nullptr;
    }
    taskSeams(m_program).pickAlbumToPrint = nullptr;
    AlbumPageHooks &hooks = albumPageHooks(m_program);
    hooks.showPhotoInViewer = nullptr;
    hooks.showPhotoInformation = nullptr;
}

void TasksUi::renameCommand()
{
    AppState &state = m_program.state();
    if (state.SelectedPhotos.isEmpty()) {
        showNoPhotosSelected(m_program);
        return;
    }
    const std::optional<QString> category = askText(m_program,
                                                    QStringLiteral("album"),
                                                    ShellTexts::renameCategoryHelp(),
                                                    ShellTexts::renameEntryLabel());
    if (!category) {
        return;
    }
    state.RenameCategory = *category;
    OpenAlbumPickerForRename(m_program);
}
