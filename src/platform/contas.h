#pragma once
// The names of the system's users and groups, for messages that tell a user
// who owns a file or which group to join.

#include <QString>
#include <optional>
#include <sys/types.h>

namespace quorvat {

// Nothing when the account database does not know the number.
std::optional<QString> NomeUsuario(uid_t uid);
std::optional<QString> NomeGrupo(gid_t gid);

} // namespace quorvat
