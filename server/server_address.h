// The address of a database on a PostgreSQL server, as the user writes it
// where a file path would go: postgresql://USER[:PASSWORD]@HOST[:PORT]/DATABASE
// (port 5432 when absent; user name, password and database may be
// percent-encoded). Without a password in it, the driver looks for one as
// libpq does (PGPASSWORD, ~/.pgpass).
#pragma once

#include <QString>
#include <optional>

namespace velmor::server {

struct ServerAddress {
    QString host;
    int port = 5432;
    QString database;
    QString user;
    QString password;
    // The address without its password, fit to show.
    QString display() const;
};

// Whether `text` names a server rather than a file (it starts with postgresql://).
bool isServerAddress(const QString& text);
// Nothing when `text` is not a complete server address.
std::optional<ServerAddress> parseServerAddress(const QString& text);

} // namespace velmor::server
