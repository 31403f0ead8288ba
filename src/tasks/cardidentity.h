#pragma once

#include <optional>

#include <QString>

/// Which card a download reads: the same every time the card comes back, whichever folder it is
/// mounted on, so the download journal knows the photos it gave us before.
struct CardIdentity
{
    enum class Kind {
        /// The file system's UUID (a FAT card's volume serial): changes only when the card is
        /// formatted.
        Uuid,
        /// The file system's label, when it has no UUID. Cameras give every card the same label,
        /// so two cards may share this key; the journal matches photos by content, so that
        /// costs nothing but a few more candidates.
        Label,
        /// A network share (NFS, SMB, SSH): the server's name for it.
        Share,
        /// Anything else (a camera mounted by the desktop, a file system without a UUID): the
        /// folder itself, by the path it has with every link resolved.
        Folder,
    };

    Kind kind = Kind::Folder;
    /// "uuid:…", "label:…", "share:TYPE:SOURCE" or "folder:PATH"; empty when the folder
    /// cannot be opened.
    QString key;
    QString uuid;
    QString label;
    /// The folder as given, made absolute and clean: the photos listCardPhotos finds below it
    /// start with it.
    QString folder;
    /// Where that folder lies from the card's root, folders separated by "/" ("" for the root,
    /// "DCIM/100CANON" when a folder of the card was chosen). Empty for Kind::Folder, whose
    /// root is the folder itself.
    QString folderOnCard;

    bool isValid() const { return !key.isEmpty(); }

    /// The identity of the card (or plain folder) holding folder. The mount is found in the
    /// kernel's mount table (mountInfoPath); its UUID and label are read from udev's links in
    /// deviceRoot ("disk/by-uuid", "disk/by-label") or, where udev keeps none, from the
    /// device's own superblock (as root, or where the user may read the device). Never writes.
    static CardIdentity of(const QString &folder,
                           const QString &mountInfoPath = QStringLiteral("/proc/self/mountinfo"),
                           const QString &deviceRoot = QStringLiteral("/dev"));

    /// Where the photo at photoPath (a path below folder, as listCardPhotos gives it) lies from
    /// the card's root; nothing when it is not below folder or a part of it is not a plain name.
    std::optional<QString> cardPath(const QString &photoPath) const;
};
