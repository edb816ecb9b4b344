#include "models/app_database.h"

#include "util/state_error.h"

namespace zelvora {

namespace {
std::shared_ptr<AppDatabase>& sessionSlot() {
    static std::shared_ptr<AppDatabase> s;
    return s;
}
} // namespace

AppDatabase::AppDatabase(std::shared_ptr<Database> connection) : _connection(std::move(connection)) {}

AppDatabase::~AppDatabase() = default;

std::shared_ptr<AppDatabase> AppDatabase::openForPath(const QString& path) {
    return std::make_shared<AppDatabase>(Database::openFile(path));
}

std::shared_ptr<AppDatabase> AppDatabase::inMemory() {
    return std::make_shared<AppDatabase>(Database::openInMemory());
}

AppDatabase& database() {
    auto& s = sessionSlot();
    if (!s) throw StateError(QStringLiteral("session database is not initialised"));
    return *s;
}

std::shared_ptr<AppDatabase> sessionDatabase() { return sessionSlot(); }
bool hasSessionDatabase() { return sessionSlot() != nullptr; }
void setSessionDatabase(std::shared_ptr<AppDatabase> db) { sessionSlot() = std::move(db); }

} // namespace zelvora
