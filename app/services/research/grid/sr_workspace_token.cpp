/*
 * Compares the session database captured earlier with the present one; the flag keeps a default
 * token from counting.
 */
#include "services/research/grid/sr_workspace_token.h"

#include "models/app_database.h"

namespace zelvora {

SrWorkspaceToken SrWorkspaceToken::now() {
    SrWorkspaceToken t;
    t._db = sessionDatabase();
    t._taken = true;
    return t;
}

bool SrWorkspaceToken::current() const { return _taken && _db.lock() == sessionDatabase(); }

} // namespace zelvora
