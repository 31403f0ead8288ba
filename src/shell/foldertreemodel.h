#pragma once

#include <memory>
#include <vector>

#include <QAbstractItemModel>
#include <QString>
#include <QVariant>

/// The folders below one root folder as a tree, for the folder lists of the pickers and the
/// transfer window.
///
/// Folders are listed by the names' bytes (FileName), so a folder whose name is not UTF-8 is
/// listed like any other: it shows with U+FFFD where a byte is not UTF-8 (Qt::DisplayRole) and
/// filePath() gives the program's string of its very bytes, which opens it. The root itself is
/// the one top-level row; a folder's subfolders are read when it is expanded (fetchMore) or
/// when index(path) or refresh() needs them, never in the background. Files are not listed;
/// names beginning with "." only with setShowHidden(true). Links to folders are listed as
/// folders. No entry ever leads outside the root: listed names are single names from the
/// folder's own listing ("." and ".." left out).
class FolderTreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    /// The folder's path (filePath()) under this role.
    static constexpr int FilePathRole = Qt::UserRole + 1;

    explicit FolderTreeModel(QObject *parent = nullptr);
    ~FolderTreeModel() override;

    /// Lists the folders below path (a clean absolute path); the model is reset. Returns the
    /// index a view shows the tree from (the invisible root, above the root's own row).
    QModelIndex setRootPath(const QString &path);
    QString rootPath() const;

    /// Whether folders whose names begin with "." are listed (default: no). Takes effect for
    /// the folders read from now on; setRootPath reads afresh.
    void setShowHidden(bool show);
    /// What Qt::DecorationRole gives every folder (an icon, set by the window that shows it).
    void setFolderIcon(const QVariant &icon);

    /// The index of the folder at path: the root's row for the root, else a row below it,
    /// reading the folders on the way. Invalid when path is outside the root, missing, or not
    /// a folder. path is compared by its bytes (the program's string of them).
    QModelIndex index(const QString &path);
    /// The folder's path: the program's string of its bytes (FileName::fromBytes), "" for an
    /// invalid index.
    QString filePath(const QModelIndex &index) const;
    /// Reads the folder's subfolders again, if they were read: folders made since appear and
    /// folders removed since go; rows that stay keep their indexes' children.
    void refresh(const QModelIndex &index);

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    struct Node;

    Node *nodeOf(const QModelIndex &index) const;
    QModelIndex indexOf(Node *node) const;
    QString pathOf(const Node *node) const;
    /// The names of the subfolders of path, sorted as the list shows them.
    std::vector<QString> readFolders(const QString &path) const;
    void list(Node *node);

    std::unique_ptr<Node> m_root;
    bool m_showHidden = false;
    QVariant m_folderIcon;
};
