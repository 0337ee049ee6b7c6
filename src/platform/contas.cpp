/*
 * Looks up a user or group name by its number with the reentrant getpwuid_r and getgrgid_r calls,
 * decoding it in the local 8-bit encoding.
 */
#include "platform/contas.h"

#include <grp.h>
#include <pwd.h>
#include <vector>

namespace quorvat {

std::optional<QString> NomeUsuario(uid_t uid)
{
    passwd registro{};
    passwd* achado = nullptr;
    // If an entry needs more than this 16 KiB buffer, the call fails and nothing is returned.
    std::vector<char> area(16384);
    if (::getpwuid_r(uid, &registro, area.data(), area.size(), &achado) == 0 && achado)
        return QString::fromLocal8Bit(achado->pw_name);
    return std::nullopt;
}

std::optional<QString> NomeGrupo(gid_t gid)
{
    group registro{};
    group* achado = nullptr;
    std::vector<char> area(16384);
    if (::getgrgid_r(gid, &registro, area.data(), area.size(), &achado) == 0 && achado)
        return QString::fromLocal8Bit(achado->gr_name);
    return std::nullopt;
}

} // namespace quorvat
