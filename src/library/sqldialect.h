#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

// The SQL engines the catalogue runs on (private to the catalogue's units).

/// What differs between the SQL engines the catalogue runs on; everything else (the column
/// lists, the statements' shape, the binding of values) is shared by SqlCatalogue.
struct SqlDialect
{
    /// The statements that create what is missing of the table and its index.
    QStringList createTable;
    /// A statement that makes other connections wait while this one creates the table, inside
    /// one transaction; empty where the database file itself is checked first (SQLite, whose
    /// read-only files must open without creating anything).
    QString setupLock;
    /// Text after the insert's VALUES (...), and whether it returns the record's id as a row.
    QString insertTail;
    bool insertReturnsId = false;
    /// The album path condition: exact or case-blind, as catalogueNameCaseSensitivity() says.
    QString pathEquals;
    /// Name order and age; the final order is albumNameLess() (see sortByName()).
    QString nameOrder;
    /// One record per album and name: a second record of the same photo replaces the first.
    bool oneRecordPerPhoto = false;
    /// Whether a listing may be read row by row while other statements run on the connection
    /// (SQLite). A PostgreSQL connection answers one statement at a time: a listing read row by
    /// row would be cut off by the next statement, so its rows are fetched first.
    bool streamsRows = false;
    /// Whether the table's and columns' names are written in double quotes. PostgreSQL folds
    /// unquoted names to lower case; quoted, they keep the names the table is known by.
    bool quoteIdentifiers = false;

    /// A statement written with bare names, in this dialect.
    QString sql(const QString &statement) const
    {
        if (!quoteIdentifiers) {
            return statement;
        }
        static const QRegularExpression names(
            QStringLiteral("\\b(Images|idxImagesPathName|imgID|imgName|imgPath|Image|imgDate|"
                           "imgTime|intPromo)\\b"));
        QString quoted = statement;
        quoted.replace(names, QStringLiteral("\"\\1\""));
        return quoted;
    }
};

/// SQLite: the catalogue file in the program home. Its records are as they always were:
/// cataloguing an album again adds records, and album sync keeps the oldest.
SqlDialect sqliteDialect();
/// PostgreSQL: a catalogue shared by the computers of a household. Identifiers are quoted so the
/// table keeps its names' letter case. Several computers may catalogue the same album at the
/// same moment, so the table itself holds the rule "one record per album and file name": a
/// unique index, and an insert that rewrites the existing record on conflict. The database then
/// keeps the rule whatever the timing (a second computer's insert waits for the first one's
/// batch and turns into a rewrite), where row locks could not guard records that do not exist
/// yet.
SqlDialect postgresDialect();
