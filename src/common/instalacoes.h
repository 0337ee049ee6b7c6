#pragma once
// Finding the ERP's installations on this machine and the company each one
// belongs to.
//
// An installation is a folder holding the ERP's program "TEV.exe" at or below
// "sistemaskor/" on one of the machine's local fixed disks. Its settings file
// is the folder + "inis/kor.ini", whose key "BANCOTORMELA" names its database.

#include <QString>
#include <QStringList>

namespace quorvat::db {
class TConexao;
}

namespace quorvat {

// A company's identity as the database holds it. An empty CpfCnpj means that
// no company could be read.
struct TEmpresa {
    QString Razao;   // legal name (USUARIOS.NOMEUSUARIO)
    QString CpfCnpj; // CPF or CNPJ exactly as stored, masked or not (USUARIOS.CNPJ)
};

// The folder of the installation the user confirmed, ending in "/"; empty
// until then.
QString Caminho();
void DefinirCaminho(const QString& pasta);

// The folders that stand for the machine's local fixed drives, each ending in
// "/", in alphabetical order: the mount points of file systems on local,
// non-removable disks (platform/montagens.h says which). The setting
// QUORVAT_DRIVES (folders separated by ":") replaces them when present.
QStringList ListarDiscosLocais();

// Appends to the list every folder at or below `pasta` (which must end in
// "/") that directly holds a file named `nome`, compared ignoring the case of
// ASCII letters only. Hidden entries are searched too; the walk is depth first
// in the order the file system gives the entries; directory links are
// followed unless they lead back into their own ancestry. Each folder is
// appended as built by the walk, ending in "/". A folder that cannot be read
// is skipped silently.
void BuscarArquivo(const QString& pasta, const QString& nome, QStringList& lista);

// Every installation folder on the machine, drive by drive in drive order.
QStringList BuscarInstalacoes();

// What reading an installation's company gave: the company, or why there is
// none, in words for the user (the settings file and its key, or the
// database with the server's own message).
struct TLeituraEmpresa {
    TEmpresa Empresa;
    QString Motivo; // empty exactly when Empresa.CpfCnpj is not empty
};

// The company of the installation in `pasta`, read through `conexao`, which
// is re-pointed at the installation's database and left attached. Database
// failures, a failed detach from the database an earlier call left attached
// included, give an empty company and their reason; an unreadable settings
// file raises.
TLeituraEmpresa LerEmpresaComMotivo(const QString& pasta, db::TConexao& conexao);

// The same for callers that want only the company (empty on any failure).
TEmpresa LerEmpresa(const QString& pasta, db::TConexao& conexao);

// The installation's settings file: pasta + "inis/kor.ini", whatever the
// letter case of those names on disk.
QString ArquivoIniInstalacao(const QString& pasta);

} // namespace quorvat
