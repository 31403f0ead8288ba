#pragma once

#include <QString>

#include "failure.h"

class QSqlError;
struct CatalogueServer;

// How the catalogue's database is reached, shared by everything that keeps tables in it (the
// Images table, the download journal). Each caller registers a connection of its own under a
// name from uniqueConnectionName() and removes it when done.
namespace CatalogueConnection {

/// A connection name no other connection of this process uses.
QString uniqueName();

/// The database's failure as the program's: number 3146 with the database's own text.
Failure sqlFailure(const QSqlError &error);

/// Registers (does not open) a connection to the catalogue file at path, waiting up to
/// busyTimeoutMs for another connection's lock. A missing file is made first, owner-only: the
/// catalogue holds every photo's path.
void addFile(const QString &name, const QString &path, int busyTimeoutMs);

/// Registers (does not open) a connection to the shared catalogue on a server. The password
/// comes from ~/.pgpass or PGPASSFILE; a server that does not answer is given up after a while.
void addServer(const QString &name, const CatalogueServer &server);

} // namespace CatalogueConnection
